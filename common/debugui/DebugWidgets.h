// The Qt widgets that the debugger windows of Kelvo and Zirna are built
// from: a group box whose caption turns blue when its panel is selected, a
// paint box drawing a fixed-pitch text grid, the yellow borderless in-place
// editor, edits that filter what is typed, and GridPanel, which puts a paint
// box, its scroll bar and its editor into a group box.
//
// The widgets decide nothing: what a panel shows, what a click or a key
// does and how typing is filtered come from the program's core
// (common/debug_panel.h and PROGRAM/debug/Debug.h) through the handlers.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "common/debug_panel.h"

namespace common::debugui {

// The fixed-pitch font of the panels and editors (DejaVu Sans Mono, 13
// pixels) and the window's own font (DejaVu Sans, 11 pixels): the fonts the
// programs carry, whatever the machine has installed.
QFont GridFont();
QFont WindowFont();

// The panel keys of a Qt key code (PanelKey::Other for any other key).
PanelKey PanelKeyOf(int qtKey);

// The text of an edit as the core reads it.
std::u16string TextOf(const QLineEdit* edit);

// A group box that reports clicks on itself and draws its caption blue while
// its panel is selected.
class PanelGroupBox final : public QGroupBox {
  Q_OBJECT

 public:
  PanelGroupBox(const QString& title, QWidget* parent);
  void SetSelected(bool selected);
  bool Selected() const { return selected_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};

// An edit whose typing is filtered (upper case, digits of a radix) the moment
// the user changes it; the caret and the selection stay on their
// characters. Reports clicks.
class FieldEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit FieldEdit(QWidget* parent);
  void SetFilter(std::function<FieldFilter()> filter) { filter_ = std::move(filter); }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void OnEdited();
  std::function<FieldFilter()> filter_;
};

// The in-place editor of a panel: yellow, borderless, in the grid's font.
// Navigation keys, Enter and Escape go to the key handler first; keys it
// does not take are the edit's own.
class InPlaceEditor final : public FieldEdit {
  Q_OBJECT

 public:
  explicit InPlaceEditor(QWidget* parent);
  void SetKeyHandler(std::function<bool(PanelKey)> handler) { keys_ = std::move(handler); }
  // Puts the editor where the slot says over the grid whose paint box
  // starts at panelLeft, panelTop; a new placement empties it.
  void Apply(const EditorSlot& slot, int panelLeft, int panelTop, int cellWidth, int lineHeight);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<bool(PanelKey)> keys_;
  std::uint32_t serial_ = 0;
  bool placed_ = false;
};

// A paint box drawing a panel's text grid. Cells are measured on "0" of its
// font (the grid font unless another is set). A mouse press reports the
// cell.
class TextGridBox final : public QWidget {
  Q_OBJECT

 public:
  explicit TextGridBox(QWidget* parent);
  int CellWidth() const { return cellWidth_; }
  int LineHeight() const { return lineHeight_; }
  GridSize Grid() const;
  // The pixel in the middle of a cell.
  QPoint CellCentre(int column, int row) const {
    return {column * cellWidth_ + cellWidth_ / 2, row * lineHeight_ + lineHeight_ / 2};
  }
  void SetView(PanelView view);
  const PanelView& View() const { return view_; }

 signals:
  void pressed(int column, int row);
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void MeasureCell();
  PanelView view_;
  int cellWidth_ = 8;
  int lineHeight_ = 15;
};

// Keeps a widget's distances to the given edges of its parent when the
// parent is resized (the edges not named keep their own place): a widget
// anchored left and right stretches, one anchored right only moves.
void Anchor(QWidget* widget, Qt::Edges edges);

// What a panel does, supplied by the window from its program's core.
struct GridPanelHandlers {
  std::function<PanelView(GridSize)> paint;
  std::function<void(int position)> scrolled;
  std::function<void(int column, int row, GridSize)> pressed;
  std::function<PanelKeyOutcome(PanelKey, const ScrollBarState&, const std::u16string& text, GridSize)> key;
  std::function<FieldFilter()> filter;
  std::function<void()> selected;  // the group box was clicked
  std::function<void()> changed;   // after any of the above: the window brings itself up to date
};

// A panel: its group box with the paint box, the vertical scroll bar and
// the in-place editor, placed at the given rectangles (relative to the group
// box) and anchored the way the debugger windows anchor them.
class GridPanel final : public QObject {
  Q_OBJECT

 public:
  GridPanel(PanelGroupBox* box, const QRect& paintRect, const QRect& scrollRect, GridPanelHandlers handlers);

  PanelGroupBox* Box() const { return box_; }
  TextGridBox* Grid() const { return grid_; }
  QScrollBar* Bar() const { return bar_; }
  InPlaceEditor* Editor() const { return editor_; }

  // Repaints from the core: the texts and the scroll bar.
  void Refresh();
  // Places the editor as the core's slot says.
  void ApplyEditor(const EditorSlot& slot);
  // The scroll bar as it stands.
  ScrollBarState BarState() const;
  // The rows as shown, for tests and tools.
  std::vector<std::string> Rows() const { return ComposeRows(grid_->View(), grid_->Grid().rows); }
  // The grid that the paint box was laid out to hold (in cells of
  // kDesignCellWidth x kDesignLineHeight), and how much the paint box must
  // grow to hold it in the cells of its font.
  GridSize DesignGrid() const { return design_; }
  LayoutGrowth Growth() const;
  // Puts the group box at its new place, grown by `growth`, and grows the
  // paint box and the scroll bar with it.
  void Grow(const QRect& boxPlace, const LayoutGrowth& growth);

 private:
  void Changed();
  PanelGroupBox* box_;
  TextGridBox* grid_;
  QScrollBar* bar_;
  InPlaceEditor* editor_;
  GridPanelHandlers handlers_;
  GridSize design_;
  bool refreshing_ = false;
};

// Centres a top-level window on the primary screen.
void CentreOnScreen(QWidget* window);

// The handlers of panel `panel` from a program's core (found by argument
// lookup in the namespace of State): DebugPaint, DebugScroll,
// DebugMouseDown, DebugKeyDown, DebugFilter, and the state's SelectPanel.
template <class State, class Machine>
GridPanelHandlers CorePanelHandlers(State& s, Machine& m, int panel, std::function<void()> changed) {
  GridPanelHandlers h;
  h.paint = [&s, &m, panel](GridSize grid) { return DebugPaint(s, m, panel, grid); };
  h.scrolled = [&s, panel](int position) { DebugScroll(s, panel, position); };
  h.pressed = [&s, &m, panel](int x, int y, GridSize grid) { DebugMouseDown(s, m, panel, x, y, grid); };
  h.key = [&s, &m, panel](PanelKey key, const ScrollBarState& bar, const std::u16string& text, GridSize grid) {
    return DebugKeyDown(s, m, panel, key, bar, text, grid);
  };
  h.filter = [&s, panel] { return DebugFilter(s, panel); };
  h.selected = [&s, panel] { s.SelectPanel(panel); };
  h.changed = std::move(changed);
  return h;
}

// The parts of a debugger window, indexed by the core's panel numbers: a
// group box per panel, a GridPanel for each panel with an editor (numbers 0
// to editors - 1), and the widget that takes the focus when a panel is
// selected. The window builds them and calls Sync after every event.
class DebugFrame {
 public:
  DebugFrame(QWidget* window, int panels);

  PanelGroupBox* AddBox(int panel, const QString& title, const QRect& place);
  GridPanel* AddGridPanel(int panel, const QRect& paintRect, const QRect& scrollRect, GridPanelHandlers handlers);
  // A "Run" button or a field on a panel's group box; a click on the field
  // selects the panel as a click on the box does.
  QPushButton* AddButton(int panel, const QRect& place);
  FieldEdit* AddEdit(int panel, const QRect& place, std::function<FieldFilter()> filter);
  void SetFocusWidget(int panel, QWidget* widget) { focus_[static_cast<std::size_t>(panel)] = widget; }
  // Where a grid font's cells are larger than the layout's, the panels grow
  // until they hold their design grids, pushing the boxes beside and below
  // them on and enlarging the window: no panel loses a row or a column.
  void FitToGridFont();

  PanelGroupBox* Box(int panel) const { return boxes_[static_cast<std::size_t>(panel)]; }
  GridPanel* Panel(int panel) const { return panels_[static_cast<std::size_t>(panel)]; }

  // Repaints the panels and applies the state's editors, captions and focus.
  template <std::size_t Editors, std::size_t Panels>
  void Sync(const DebugEditState<Editors, Panels>& s) {
    for (std::size_t i = 0; i < Editors && i < panels_.size(); ++i) {
      if (panels_[i] == nullptr) continue;
      panels_[i]->Refresh();
      panels_[i]->ApplyEditor(s.editors[i]);
    }
    for (std::size_t i = 0; i < Panels && i < boxes_.size(); ++i)
      if (boxes_[i] != nullptr) boxes_[i]->SetSelected(s.blueCaption[i]);
    if (QWidget* w = focus_[static_cast<std::size_t>(s.focus)]) w->setFocus();
  }

 private:
  QWidget* window_;
  std::vector<PanelGroupBox*> boxes_;
  std::vector<GridPanel*> panels_;
  std::vector<QWidget*> focus_;
};

// What a debugger window does on showing and hiding and with its three Run
// buttons, from the program's core.
struct DebugWindowHooks {
  std::function<void()> shown;   // DebugShow
  std::function<void()> hidden;  // DebugHide
  std::function<void()> step;    // StepClick
  std::function<bool(std::u16string_view)> trace;       // TraceClick: true to hide
  std::function<void(std::u16string_view)> breakpoint;  // BpClick
  std::function<void(int panel)> select;                // the state's SelectPanel
  std::function<FieldFilter(int panel)> filter;         // DebugFilter
  std::function<void()> sync;    // the frame's Sync with the state
};

// Where a window puts its Run panels: three group boxes one above the other
// at x = left, each with a "Run" button, two of them with a field.
struct RunPanelsLayout {
  int step, trace, bp;  // the panel numbers
  int left;
  QRect button;
  QRect edit;
  QString bpTitle;
};

// The common part of the debugger windows, "Debug Window": the frame of
// panels, the Run panels, and showing and hiding, which stop and resume the
// machine (a window manager's minimizing and restoring, spontaneous events,
// do neither).
class DebugWindow : public QWidget {
  Q_OBJECT

 public:
  GridPanel* Panel(int panel) const { return frame_.Panel(panel); }
  PanelGroupBox* GroupBox(int panel) const { return frame_.Box(panel); }
  QPushButton* StepButton() const { return stepButton_; }
  QPushButton* TraceButton() const { return traceButton_; }
  QPushButton* BpButton() const { return bpButton_; }
  QLineEdit* TraceEdit() const { return traceEdit_; }
  QLineEdit* BpEdit() const { return bpEdit_; }
  // Shows the machine as it is now (after a save state was loaded).
  void Refresh() { Sync(); }

 protected:
  DebugWindow(int panels, QWidget* parent);
  void SetHooks(DebugWindowHooks hooks) { hooks_ = std::move(hooks); }
  DebugFrame& Frame() { return frame_; }
  // A panel with a text grid: its group box, paint box, scroll bar and
  // editor, wired to the core's functions for state s and machine m.
  template <class State, class Machine>
  void AddGridPanel(State& s, Machine& m, int panel, const QString& title, const QRect& place,
                    const QRect& paintRect, const QRect& scrollRect) {
    frame_.AddBox(panel, title, place);
    frame_.AddGridPanel(panel, paintRect, scrollRect, CorePanelHandlers(s, m, panel, [this] { Sync(); }));
  }
  void AddRunPanels(const RunPanelsLayout& layout);
  // The last step of building the window: fits the panels to the grid
  // font, brings them up to date and centres the window on the screen.
  void FinishLayout();
  // Brings the panels, editors, captions and the focus up to date.
  void Sync() { hooks_.sync(); }

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StepButtonClick();
  void TraceButtonClick();
  void BpButtonClick();

  DebugFrame frame_;
  DebugWindowHooks hooks_;
  QPushButton* stepButton_ = nullptr;
  QPushButton* traceButton_ = nullptr;
  QPushButton* bpButton_ = nullptr;
  FieldEdit* traceEdit_ = nullptr;
  FieldEdit* bpEdit_ = nullptr;
};

}  // namespace common::debugui
