// The main window's tools (common/qt/SkinWindow): typed text through the
// core's character table, the one-second clock at other speeds, the
// keyboard help and the key tooltips from the same tables the window's key
// handler uses, and a file dropped on the window sent through the Comm.
// Window.
#include <QKeySequence>

#include "common/ini.h"
#include "kelvo/app/CommForm.h"
#include "kelvo/app/MainForm.h"
#include "kelvo/app/PcKeys.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo::app {
namespace {

QString MachineKeyName(int code) {
  QString name = "key " + QString::number(code);
  if (code == kKeyPower) name += " (power)";
  return name;
}

}  // namespace

void TMainForm::SetUpTools() {
  AddToolActions(options_.dir);
  std::vector<std::string> notices;
  SetTypingTimes(common::ReadTypingTimes(common::IniLoad(options_.dir / "kelvo.ini"), kTypingDefaults, &notices));
  for (const std::string& notice : notices) common::qt::PrintNotice("kelvo", notice);
}

std::optional<common::CharKeys> TMainForm::TypedKeys(char32_t c) const { return TypedKeysFor(c); }

void TMainForm::TypeKey(common::TypedKey key, bool press) { kelvo::TypeKey(*machine_, key, press); }

void TMainForm::OnMachineSecond() { kelvo::OnSecTimer(*machine_); }

std::vector<common::qt::KeyHelpRow> TMainForm::KeyboardHelpRows() const {
  std::vector<common::qt::KeyHelpRow> rows;
  for (const auto& k : kQtSpecialKeys) {
    const QString pc = QKeySequence(k.qtKey).toString(QKeySequence::NativeText);
    QString machine = MachineKeyName(PcSpecialKeyCode(k.key));
    if (k.key == PcSpecialKey::Escape) machine += ", held; it does not wake the machine";
    rows.push_back({pc, machine});
  }
  for (char32_t c = U' '; c < 0x7F; ++c) {
    if (c >= U'a' && c <= U'z') continue;  // the same keys as the capitals
    if (const int code = PcCharKey(c))
      rows.push_back({c == U' ' ? QString("Space") : QString::fromUcs4(&c, 1), MachineKeyName(code)});
  }
  return rows;
}

QString TMainForm::KeyTip(QPoint panel) const {
  const int code = PanelKeyAt(panel.x(), panel.y());
  if (code == 0) return {};
  if (code == kKeyMinimize) return "Minimize";
  if (code == kKeyClose) return "Close";
  QStringList pcKeys;
  const QString name = "key " + QString::number(code);
  for (const common::qt::KeyHelpRow& r : KeyboardHelpRows()) {
    const bool same = r.machineKey == name || r.machineKey.startsWith(name + ' ') || r.machineKey.startsWith(name + ',');
    if (same && !pcKeys.contains(r.pcKey)) pcKeys << r.pcKey;
  }
  QString tip = "Key code " + QString::number(code);
  tip += pcKeys.isEmpty() ? QString("\nno PC key") : "\nPC key: " + pcKeys.join(", ");
  return tip;
}

// A dropped file goes to the machine through the Comm. Window's Send, with
// the window's options; the window opens to show the progress.
void TMainForm::DropFile(const QString& path) {
  if (!comm_) return;
  comm_->show();
  comm_->raise();
  if (!comm_->SendFile(path)) ShowStatusMessage("A transfer or a PC link is running: the dropped file was not sent");
}

}  // namespace kelvo::app
