// The main window's tools (common/qt/SkinWindow): typed text through the
// core's character table (with the Latin letter map when it is on), the
// keyboard help and the key tooltips from the same tables the window's key
// handler uses, and a dropped text file typed in.
#include <QKeySequence>

#include "common/file_io.h"
#include "common/ini.h"
#include "zirna/app/MainForm.h"
#include "zirna/app/PcKeys.h"
#include "zirna/shell/FrontPanel.h"

namespace zirna::app {
namespace {

// Text files dropped on the window are typed up to this size.
constexpr std::size_t kMaxDroppedText = std::size_t{1} << 20;

QString MachineKeyName(int key, bool shift) {
  return "key " + QString::number(key) + (shift ? " with shift" : "");
}

// The characters that the PC keyboard types without printing them.
QString CharacterName(char32_t c) {
  switch (c) {
    case U' ': return "Space";
    case 27: return "Esc";
    default: break;
  }
  if (c < 0x20) return "Ctrl+" + QString(QChar(static_cast<char16_t>(c + 0x40)));
  return QString::fromUcs4(&c, 1);
}

}  // namespace

void TMainForm::SetUpTools() {
  AddToolActions(options_.dir);
  latinMap_ = settings_.LatinMap;
  AddAction({"Latin Letter Map", Qt::Key_L, Qt::ControlModifier, [this] { SetLatinMap(!latinMap_); }});
  std::vector<std::string> notices;
  SetTypingTimes(common::ReadTypingTimes(common::IniLoad(options_.dir / kIniFileName), kTypingDefaults, &notices));
  for (const std::string& notice : notices) common::qt::PrintNotice("zirna", notice);
}

void TMainForm::SetLatinMap(bool on) {
  latinMap_ = on;
  ShowStatusMessage(on ? "Latin letter map on: A types \u0410, B \u0411, W \u0412, ..." : "Latin letter map off");
}

char32_t TMainForm::PcCharacter(char32_t c) const {
  if (!latinMap_) return c;
  return LatinToCyrillic(c).value_or(c);
}

std::optional<common::CharKeys> TMainForm::TypedKeys(char32_t c) const { return TypedKeysFor(c, latinMap_); }

void TMainForm::TypeKey(common::TypedKey key, bool press) { zirna::TypeKey(*machine_, key, press); }

std::vector<common::qt::KeyHelpRow> TMainForm::KeyboardHelpRows() const {
  std::vector<common::qt::KeyHelpRow> rows;
  for (const auto& k : kQtPcKeys) {
    const QString pc = QKeySequence(k.qtKey).toString(QKeySequence::NativeText);
    if (const int key = PcKeyFor(k.key, false)) rows.push_back({pc, MachineKeyName(key, false)});
    if (const int key = PcKeyFor(k.key, true)) rows.push_back({"Ctrl+" + pc, MachineKeyName(key, false)});
  }
  std::u32string typed;
  for (const char32_t c : {char32_t{16}, char32_t{14}, char32_t{20}, char32_t{27}}) typed += c;
  for (char32_t c = U' '; c < 0x7F; ++c) typed += c;
  for (char32_t c = U'А'; c <= U'Я'; ++c) typed += c;
  typed += U'Ё';
  for (const char32_t c : typed) {
    if (c >= U'a' && c <= U'z') continue;  // the same keys as the capitals
    const char32_t mapped = PcCharacter(c);
    const std::optional<CharKey> k = CharKeyFor(mapped);
    if (!k) continue;
    QString machine = MachineKeyName(k->key, k->shift);
    if (mapped != c) machine += " (" + QString::fromUcs4(&mapped, 1) + ")";
    rows.push_back({CharacterName(c), machine});
  }
  return rows;
}

QString TMainForm::KeyTip(QPoint panel) const {
  const int key = KeyAt(panel.x(), panel.y());
  if (key == 0) return {};
  QStringList pcKeys;
  const QString plain = MachineKeyName(key, false);
  for (const common::qt::KeyHelpRow& r : KeyboardHelpRows()) {
    if (r.machineKey != plain && !r.machineKey.startsWith(plain + ' ')) continue;
    const bool shifted = r.machineKey.startsWith(plain + " with shift");
    pcKeys << r.pcKey + (shifted ? " (with the shift)" : "");
  }
  QString tip = "Key code " + QString::number(key);
  if (key == kHaltKey) tip += " (HALT)";
  if (key == kPowerKey) tip += " (OFF)";
  tip += pcKeys.isEmpty() ? QString("\nno PC key") : "\nPC key: " + pcKeys.join(", ");
  return tip;
}

// A dropped text file (UTF-8) is typed in as Paste types the clipboard.
void TMainForm::DropFile(const QString& path) {
  const auto bytes = common::ReadFileBytes(path.toStdString(), kMaxDroppedText + 1);
  if (!bytes) {
    ShowStatusMessage("Cannot read " + path);
    return;
  }
  if (bytes->size() > kMaxDroppedText) {
    ShowStatusMessage(path + " is too large to type (more than 1 MB)");
    return;
  }
  TypeText(QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
}

}  // namespace zirna::app
