/*
 * Builds the debugger window's widgets and wires them to callbacks from the core. GridPanel puts a
 * TextGridBox, a vertical QScrollBar and an InPlaceEditor into a PanelGroupBox. It forwards box
 * clicks, cell presses, scrolls and editor keys to its GridPanelHandlers, then calls the changed
 * handler. Refresh pulls a PanelView sized to the current grid into the scroll bar and the paint
 * box. DebugFrame keeps boxes, grid panels and focus widgets in vectors indexed by panel number,
 * and FitToGridFont grows the layout when the font's cells exceed the design cells. DebugWindow
 * adds the Run panels and routes button clicks and non-spontaneous show and hide events to its
 * hooks, syncing after each.
 */
#include "common/debugui/DebugWidgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include "common/fonts/ProgramFonts.h"

namespace common::debugui {

// A 13-pixel fixed font; TextGridBox measures its cells on it, and the in-place editor uses it so
// its text lines up with those cells.
QFont GridFont() { return fonts::FixedFont(13); }

QFont WindowFont() { return fonts::WindowFont(11); }

// Return and keypad Enter both give Enter. Every other key, including letters and Left/Right,
// gives Other, which InPlaceEditor never offers to its handler and so leaves to the edit.
PanelKey PanelKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp: return PanelKey::PageUp;
    case Qt::Key_PageDown: return PanelKey::PageDown;
    case Qt::Key_End: return PanelKey::End;
    case Qt::Key_Home: return PanelKey::Home;
    case Qt::Key_Up: return PanelKey::Up;
    case Qt::Key_Down: return PanelKey::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter: return PanelKey::Enter;
    case Qt::Key_Escape: return PanelKey::Escape;
    default: return PanelKey::Other;
  }
}

std::u16string TextOf(const QLineEdit* edit) { return edit->text().toStdU16String(); }

// ---------------------------------------------------------------------------

PanelGroupBox::PanelGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  // Not a tab stop, but it takes the focus when its panel is selected.
  setFocusPolicy(Qt::ClickFocus);
}

// Repaints only when the state flips, so Sync can set every box after every event without needless
// repaints.
void PanelGroupBox::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

// Only a left-button press is reported as a click; other buttons get the base handling alone.
void PanelGroupBox::mousePressEvent(QMouseEvent* event) {
  QGroupBox::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

void PanelGroupBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  // Styles take the caption's colour either from textColor or from the
  // window-text colour of the option's palette (a copy: the children keep
  // theirs).
  const QColor caption = selected_ ? QColor(Qt::blue) : palette().color(QPalette::WindowText);
  option.textColor = caption;
  option.palette.setColor(QPalette::WindowText, caption);
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

// ---------------------------------------------------------------------------

FieldEdit::FieldEdit(QWidget* parent) : QLineEdit(parent) {
  // Focus comes only from a click or from Sync's setFocus, not from Tab.
  setFocusPolicy(Qt::ClickFocus);
  // textEdited fires only for user changes, not for setText, so the setText in OnEdited does not
  // re-enter it.
  connect(this, &QLineEdit::textEdited, this, &FieldEdit::OnEdited);
}

void FieldEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  emit clicked();
}

// Snapshots text, caret and selection, runs the core's filter on them, and writes the result back
// only when FilterTypedText returns true. The selection length is counted in UTF-16 units.
void FieldEdit::OnEdited() {
  if (!filter_) return;
  EditText e;
  e.text = text().toStdU16String();
  e.cursor = cursorPosition();
  if (hasSelectedText()) {
    e.selectionStart = selectionStart();
    e.selectionLength = static_cast<int>(selectedText().size());
  }
  // Taken from the unfiltered positions: dragging right over positions 2 to 5 gives cursor 5 == 2
  // + 3, so the caret was at the end.
  const bool cursorAtEnd = e.selectionLength > 0 && e.cursor == e.selectionStart + e.selectionLength;
  if (!FilterTypedText(e, filter_())) return;
  setText(QString::fromStdU16String(e.text));
  // A negative length selects backwards and leaves the caret at the start: start 2, length 3
  // becomes setSelection(5, -3).
  if (e.selectionLength > 0) {
    // The caret stays at the end of the selection it was at.
    if (cursorAtEnd) setSelection(e.selectionStart, e.selectionLength);
    else setSelection(e.selectionStart + e.selectionLength, -e.selectionLength);
  } else {
    // setText alone would leave the caret at the end, so the filter's cursor is restored.
    setCursorPosition(e.cursor);
  }
}

// ---------------------------------------------------------------------------

InPlaceEditor::InPlaceEditor(QWidget* parent) : FieldEdit(parent) {
  // Frameless and marginless so its text sits exactly over the grid cells it covers.
  setFrame(false);
  setFont(GridFont());
  setTextMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::yellow);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  // Zero-sized until Apply places it, so at first it covers nothing.
  setGeometry(0, 0, 0, 0);
}

// maxLength changes only for a positive slot value; otherwise the previous limit stays. The text
// is cleared on the first placement and whenever the slot's serial changes. A repeat Apply with
// the same serial, as every Sync makes, keeps what the user typed. raise lifts a non-empty editor
// above its sibling paint box.
void InPlaceEditor::Apply(const EditorSlot& slot, int panelLeft, int panelTop, int cellWidth, int lineHeight) {
  const common::Rect r = EditorPlacement(slot, panelLeft, panelTop, cellWidth, lineHeight);
  setGeometry(r.x, r.y, r.w, r.h);
  if (slot.maxLength > 0) setMaxLength(slot.maxLength);
  if (!placed_ || slot.serial != serial_) clear();
  serial_ = slot.serial;
  placed_ = true;
  if (r.w > 0) raise();
}

// The handler sees mapped keys first; when it returns true the event is consumed and the line edit
// never sees it. Unmapped keys, keys the handler declines, and every key while no handler is set
// go to FieldEdit.
void InPlaceEditor::keyPressEvent(QKeyEvent* event) {
  const PanelKey key = PanelKeyOf(event->key());
  if (key != PanelKey::Other && keys_ && keys_(key)) {
    event->accept();
    return;
  }
  FieldEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

TextGridBox::TextGridBox(QWidget* parent) : QWidget(parent) {
  setFont(GridFont());
  // Measures right after setting the grid font; the 8 x 15 defaults apply only until then.
  MeasureCell();
}

void TextGridBox::MeasureCell() {
  const QFontMetrics fm(font());
  // The width of "0" is the cell width. Both sizes are clamped to at least 1, so the cell
  // divisions in mousePressEvent never divide by zero.
  cellWidth_ = std::max(fm.horizontalAdvance(QLatin1Char('0')), 1);
  lineHeight_ = std::max(fm.height(), 1);
}

void TextGridBox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only a font change alters the cell size; other changes need no new measurement.
  if (event->type() != QEvent::FontChange) return;
  MeasureCell();
  update();
  emit resized();  // the grid holds other cells now
}

// The whole cells that fit the current pixel size.
GridSize TextGridBox::Grid() const { return GridSizeFor(width(), height(), cellWidth_, lineHeight_); }

void TextGridBox::SetView(PanelView view) {
  view_ = std::move(view);
  update();
}

// Each text starts at column * cellWidth, row * lineHeight. With 8 x 15 cells, column 3 row 2
// starts at (24, 30), with its baseline at 30 + ascent. A background covers exactly text.size()
// cells: white for White, light grey for any other value but None.
void TextGridBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QFontMetrics fm(font());
  p.setPen(Qt::black);
  for (const GridText& t : view_.texts) {
    const int top = t.row * lineHeight_;
    if (t.background != GridBackground::None) {
      const QColor fill = t.background == GridBackground::White ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0);
      p.fillRect(t.column * cellWidth_, top, static_cast<int>(t.text.size()) * cellWidth_, lineHeight_, fill);
    }
    // One character per cell, so the grid holds whatever the font's
    // fractional advances are.
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      const int left = (t.column + static_cast<int>(i)) * cellWidth_;
      p.drawText(left, top + fm.ascent(), QString(QLatin1Char(t.text[i])));
    }
  }
}

void TextGridBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

// Accepting every press keeps it from reaching the group box, so a grid press does not emit the
// box's clicked. Integer division maps pixels to cells: x = 20 with 8-pixel cells is column 2.
void TextGridBox::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  emit pressed(at.x() / cellWidth_, at.y() / lineHeight_);
}

// ---------------------------------------------------------------------------

namespace {

// Remembers a widget's margins to its parent's edges and keeps them on
// every resize of the parent.
class EdgeAnchor final : public QObject {
 public:
  // Parented to the widget, so it lives as long as the widget does. The distances come from the
  // geometry at this moment, so the widget must already be placed. g.right() is left + width - 1:
  // a 100-wide parent and a widget at x 10..89 store right_ = 11.
  EdgeAnchor(QWidget* widget, Qt::Edges edges) : QObject(widget), widget_(widget), edges_(edges) {
    QWidget* parent = widget->parentWidget();
    const QRect g = widget->geometry();
    right_ = parent->width() - g.right();
    bottom_ = parent->height() - g.bottom();
    parent->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so the parent still gets its own resize.
    if (event->type() == QEvent::Resize && watched == widget_->parentWidget()) Apply();
    return false;
  }

 private:
  // With both opposite edges anchored, the widget stretches (setRight); with only the far edge it
  // moves (moveRight); left or top alone needs nothing. With right_ = 11 and the parent widened to
  // 150, the right edge becomes 139.
  void Apply() {
    const QWidget* parent = widget_->parentWidget();
    QRect g = widget_->geometry();
    const int right = parent->width() - right_;
    const int bottom = parent->height() - bottom_;
    if (edges_ & Qt::RightEdge) {
      if (edges_ & Qt::LeftEdge) g.setRight(right);
      else g.moveRight(right);
    }
    if (edges_ & Qt::BottomEdge) {
      if (edges_ & Qt::TopEdge) g.setBottom(bottom);
      else g.moveBottom(bottom);
    }
    widget_->setGeometry(g);
  }

  QWidget* widget_;
  Qt::Edges edges_;
  int right_ = 0;
  int bottom_ = 0;
};

}  // namespace

// The anchor owns itself through its QObject parent, so the pointer is not kept.
void Anchor(QWidget* widget, Qt::Edges edges) { new EdgeAnchor(widget, edges); }

// ---------------------------------------------------------------------------

GridPanel::GridPanel(PanelGroupBox* box, const QRect& paintRect, const QRect& scrollRect, GridPanelHandlers handlers)
    : QObject(box),
      box_(box),
      grid_(new TextGridBox(box)),
      bar_(new QScrollBar(Qt::Vertical, box)),
      editor_(new InPlaceEditor(box)),
      handlers_(std::move(handlers)),
      design_(GridSizeFor(paintRect.width(), paintRect.height(), kDesignCellWidth, kDesignLineHeight)) {
  grid_->setGeometry(paintRect);
  bar_->setGeometry(scrollRect);
  // The bar never takes focus, so scrolling leaves the focus on the panel's editor.
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->setSingleStep(1);
  // The paint box stretches both ways; the bar keeps its width, follows the right edge and
  // stretches vertically.
  Anchor(grid_, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  Anchor(bar_, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  editor_->SetFilter(handlers_.filter);

  connect(box_, &PanelGroupBox::clicked, this, [this] {
    if (handlers_.selected) handlers_.selected();
    Changed();
  });
  // pressed, scrolled and key are called without a check, so every panel's handlers must set them.
  connect(grid_, &TextGridBox::pressed, this, [this](int column, int row) {
    handlers_.pressed(column, row, grid_->Grid());
    Changed();
  });
  // A taller or wider box shows more: the rows and the bar follow.
  connect(grid_, &TextGridBox::resized, this, [this] {
    // Skipped while no paint handler is set.
    if (handlers_.paint) Refresh();
  });
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    // Refresh sets the bar itself; refreshing_ keeps those changes from reaching the core, so only
    // user scrolling does.
    if (refreshing_) return;
    handlers_.scrolled(value);
    Changed();
  });
  editor_->SetKeyHandler([this](PanelKey key) {
    const PanelKeyOutcome out = handlers_.key(key, BarState(), TextOf(editor_), grid_->Grid());
    // A declined key goes on to the edit as an ordinary key.
    if (!out.handled) return false;
    Changed();
    // A rejected line keeps the editor open with the caret at the error.
    if (out.enter.rejected) editor_->setCursorPosition(out.enter.caret);
    return true;
  });
}

void GridPanel::Changed() {
  if (handlers_.changed) handlers_.changed();
}

// The maximum is clamped to at least the minimum, so the range is never inverted. A largeChange of
// zero or less keeps the old page step. refreshing_ brackets the setters because setRange and
// setValue can emit valueChanged.
void GridPanel::Refresh() {
  PanelView view = handlers_.paint(grid_->Grid());
  const ScrollBarState& s = view.scroll;
  refreshing_ = true;
  bar_->setRange(s.minimum, std::max(s.maximum, s.minimum));
  bar_->setSingleStep(s.smallChange);
  if (s.largeChange > 0) bar_->setPageStep(s.largeChange);
  bar_->setValue(s.position);
  refreshing_ = false;
  grid_->SetView(std::move(view));
}

// The editor is a sibling of the paint box inside the group box, so the slot is offset by the
// paint box's position there.
void GridPanel::ApplyEditor(const EditorSlot& slot) {
  const QRect g = grid_->geometry();
  editor_->Apply(slot, g.left(), g.top(), grid_->CellWidth(), grid_->LineHeight());
}

// Compares the design grid with how many of the current font's cells the paint box's pixels hold.
LayoutGrowth GridPanel::Growth() const {
  return GridGrowth(design_, grid_->width(), grid_->height(), grid_->CellWidth(), grid_->LineHeight());
}

void GridPanel::Grow(const QRect& boxPlace, const LayoutGrowth& growth) {
  // The paint box and the scroll bar are anchored to the group box; they
  // are placed outright as well, as the anchors follow only once the window
  // is shown.
  const QRect grid = grid_->geometry().adjusted(0, 0, growth.width, growth.height);
  // The bar shifts right by the width growth and lengthens by the height growth, keeping its own
  // width.
  const QRect bar = bar_->geometry().translated(growth.width, 0).adjusted(0, 0, 0, growth.height);
  box_->setGeometry(boxPlace);
  grid_->setGeometry(grid);
  bar_->setGeometry(bar);
}

// Read back from the bar, so it includes any user drag since the last Refresh.
ScrollBarState GridPanel::BarState() const {
  return {bar_->value(), bar_->minimum(), bar_->maximum(), bar_->singleStep(), bar_->pageStep()};
}

// The available area's centre minus the window's own centre gives the top-left. Nothing moves
// without a primary screen.
void CentreOnScreen(QWidget* window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
}

// ---------------------------------------------------------------------------

DebugFrame::DebugFrame(QWidget* window, int panels)
    : window_(window),
      boxes_(static_cast<std::size_t>(panels)),
      panels_(static_cast<std::size_t>(panels)),
      focus_(static_cast<std::size_t>(panels)) {}

// The box is the panel's focus widget until AddGridPanel, AddEdit or SetFocusWidget replaces it.
// panel must be below the count given to the constructor.
PanelGroupBox* DebugFrame::AddBox(int panel, const QString& title, const QRect& place) {
  auto* box = new PanelGroupBox(title, window_);
  box->setGeometry(place);
  boxes_[static_cast<std::size_t>(panel)] = box;
  focus_[static_cast<std::size_t>(panel)] = box;
  return box;
}

GridPanel* DebugFrame::AddGridPanel(int panel, const QRect& paintRect, const QRect& scrollRect,
                                    GridPanelHandlers handlers) {
  // Box(panel) must already exist, so AddBox for the same panel comes first.
  auto* p = new GridPanel(Box(panel), paintRect, scrollRect, std::move(handlers));
  panels_[static_cast<std::size_t>(panel)] = p;
  focus_[static_cast<std::size_t>(panel)] = p->Editor();
  return p;
}

// Collects every placed box, skipping empty slots, with the growth its grid needs; a box without a
// grid needs none. GrowLayout moves and enlarges the places and returns the window's growth. No
// growth at all leaves everything as it was. index maps the packed lists back to panel numbers.
void DebugFrame::FitToGridFont() {
  std::vector<LayoutBox> places;
  std::vector<LayoutGrowth> growth;
  std::vector<std::size_t> index;  // of each place in boxes_
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    if (boxes_[i] == nullptr) continue;
    const QRect g = boxes_[i]->geometry();
    places.push_back({g.left(), g.top(), g.width(), g.height()});
    growth.push_back(panels_[i] != nullptr ? panels_[i]->Growth() : LayoutGrowth{});
    index.push_back(i);
  }
  const LayoutGrowth window = GrowLayout(places, growth);
  if (window == LayoutGrowth{}) return;
  window_->resize(window_->width() + window.width, window_->height() + window.height);
  for (std::size_t k = 0; k < index.size(); ++k) {
    const std::size_t i = index[k];
    const QRect place(places[k].left, places[k].top, places[k].width, places[k].height);
    // A grid panel also resizes its paint box and bar; a plain box is only moved.
    if (panels_[i] != nullptr) panels_[i]->Grow(place, growth[k]);
    else boxes_[i]->setGeometry(place);
  }
}

QPushButton* DebugFrame::AddButton(int panel, const QRect& place) {
  auto* b = new QPushButton("Run", Box(panel));
  b->setGeometry(place);
  // Clicking the button does not take the focus from the panel's field or editor.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

FieldEdit* DebugFrame::AddEdit(int panel, const QRect& place, std::function<FieldFilter()> filter) {
  PanelGroupBox* box = Box(panel);
  auto* e = new FieldEdit(box);
  e->setGeometry(place);
  e->SetFilter(std::move(filter));
  // A click on the field is forwarded as the box's click, so it selects the panel as a click on
  // the box does.
  QObject::connect(e, &FieldEdit::clicked, box, &PanelGroupBox::clicked);
  focus_[static_cast<std::size_t>(panel)] = e;
  return e;
}

// ---------------------------------------------------------------------------

DebugWindow::DebugWindow(int panels, QWidget* parent) : QWidget(parent, Qt::Window), frame_(this, panels) {
  setWindowTitle("Debug Window");
  setFont(WindowFont());
  // Closing this window only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);
}

void DebugWindow::AddRunPanels(const RunPanelsLayout& l) {
  // Each field calls hooks_.filter for its own panel at edit time, so hooks set after this still
  // take effect.
  const auto filter = [this](int panel) { return [this, panel] { return hooks_.filter(panel); }; };
  // The three boxes are 153 x 49, at y 8, 64 and 120, so 56 pixels apart.
  frame_.AddBox(l.step, " Single step ", {l.left, 8, 153, 49});
  stepButton_ = frame_.AddButton(l.step, l.button);
  frame_.AddBox(l.trace, " Number of steps (decimal) ", {l.left, 64, 153, 49});
  traceEdit_ = frame_.AddEdit(l.trace, l.edit, filter(l.trace));
  traceButton_ = frame_.AddButton(l.trace, l.button);
  frame_.AddBox(l.bp, l.bpTitle, {l.left, 120, 153, 49});
  bpEdit_ = frame_.AddEdit(l.bp, l.edit, filter(l.bp));
  bpButton_ = frame_.AddButton(l.bp, l.button);
  for (int panel : {l.step, l.trace, l.bp}) {
    connect(frame_.Box(panel), &PanelGroupBox::clicked, this, [this, panel] {
      hooks_.select(panel);
      Sync();
    });
  }
  connect(stepButton_, &QPushButton::clicked, this, &DebugWindow::StepButtonClick);
  connect(traceButton_, &QPushButton::clicked, this, &DebugWindow::TraceButtonClick);
  connect(bpButton_, &QPushButton::clicked, this, &DebugWindow::BpButtonClick);
}

// Fitting comes first, so Sync paints into the final grids and centring uses the final size.
void DebugWindow::FinishLayout() {
  frame_.FitToGridFont();
  Sync();
  CentreOnScreen(this);
}

void DebugWindow::StepButtonClick() {
  hooks_.step();
  Sync();
}

void DebugWindow::TraceButtonClick() {
  // Syncs before any hiding; the window hides only when the trace hook returns true.
  const bool run = hooks_.trace(TextOf(traceEdit_));
  Sync();
  if (run) hide();
}

void DebugWindow::BpButtonClick() {
  // Unlike trace, setting a breakpoint always hides the window after syncing.
  hooks_.breakpoint(TextOf(bpEdit_));
  Sync();
  hide();
}

void DebugWindow::showEvent(QShowEvent* event) {
  // Only shows made by the program reach the hook; spontaneous ones from the window manager pass
  // straight to QWidget.
  if (!event->spontaneous()) {
    hooks_.shown();
    Sync();
  }
  QWidget::showEvent(event);
}

void DebugWindow::hideEvent(QHideEvent* event) {
  // As in showEvent, spontaneous hides skip the hook.
  if (!event->spontaneous()) {
    hooks_.hidden();
    Sync();
  }
  QWidget::hideEvent(event);
}

}  // namespace common::debugui
