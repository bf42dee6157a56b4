/*
 * Sizes, lays out and handles keys for a text-grid debug panel, in plain pixel and character
 * arithmetic. GridSizeFor and GridGrowth convert between pixel areas and rows and columns.
 * GrowLayout pushes boxes right and down to make room for the growth. ComposeRows lays positioned
 * text into lines. The remaining functions decide what a key does, and filter, parse and place the
 * fields a user types into.
 */
#include "common/debug_panel.h"

namespace common {

GridSize GridSizeFor(int width, int height, int cellWidth, int lineHeight) {
  if (cellWidth <= 0 || lineHeight <= 0) return {};
  // Negative sizes count as zero. An area of 100 by 50 pixels with 8-pixel cells and 16-pixel
  // lines gives 3 rows and 12 columns.
  return {std::max(height, 0) / lineHeight, std::max(width, 0) / cellWidth};
}

LayoutGrowth GridGrowth(GridSize design, int width, int height, int cellWidth, int lineHeight) {
  // Width growth comes first. 80 design columns of 8 pixels in a 600-pixel width need 40 more; an
  // area larger than the design needs none.
  return {std::max(design.columns * cellWidth - width, 0), std::max(design.rows * lineHeight - height, 0)};
}

namespace {

// A box's extent on one axis.
struct Span {
  int start = 0;
  int length = 0;
  int End() const { return start + length; }
  // Spans are half-open, so boxes that only touch do not overlap.
  bool Overlaps(const Span& o) const { return start < o.End() && o.start < End(); }
};

// The shift of every box along one axis: a box is pushed as far as the
// boxes before it on that axis (ending at or before its start, overlapping
// it across) moved and grew. Boxes are visited by their start, so every box
// before another is final when that one is reached.
std::vector<int> Shifts(const std::vector<Span>& along, const std::vector<Span>& across, const std::vector<int>& grown) {
  std::vector<std::size_t> order(along.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return along[a].start < along[b].start; });
  std::vector<int> shift(along.size(), 0);
  // The cost is quadratic in the number of boxes. Example: A at left 0, width 100, grows by 20,
  // and B starts at 100 with a vertical overlap, so B moves by 20. A box C after B then moves at
  // least by B's shift plus B's growth.
  for (std::size_t b : order)
    for (std::size_t a = 0; a < along.size(); ++a)
      if (a != b && along[a].End() <= along[b].start && across[a].Overlaps(across[b]))
        shift[b] = std::max(shift[b], shift[a] + grown[a]);
  return shift;
}

}  // namespace

LayoutGrowth GrowLayout(std::vector<LayoutBox>& boxes, const std::vector<LayoutGrowth>& grow) {
  const std::size_t n = boxes.size();
  std::vector<Span> xs(n), ys(n);
  // Boxes beyond the end of grow keep their size.
  std::vector<int> grownWidth(n, 0), grownHeight(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = {boxes[i].left, boxes[i].width};
    ys[i] = {boxes[i].top, boxes[i].height};
    if (i < grow.size()) {
      grownWidth[i] = grow[i].width;
      grownHeight[i] = grow[i].height;
    }
  }
  const std::vector<int> dx = Shifts(xs, ys, grownWidth);
  // Each axis is worked out separately, with the other axis deciding which boxes lie in line.
  const std::vector<int> dy = Shifts(ys, xs, grownHeight);
  LayoutGrowth window;
  for (std::size_t i = 0; i < n; ++i) {
    boxes[i] = {boxes[i].left + dx[i], boxes[i].top + dy[i], boxes[i].width + grownWidth[i],
                boxes[i].height + grownHeight[i]};
    // The window grows by the largest shift plus growth of any box, which is how far the farthest
    // edge moved.
    window.width = std::max(window.width, dx[i] + grownWidth[i]);
    window.height = std::max(window.height, dy[i] + grownHeight[i]);
  }
  return window;
}

std::vector<std::string> ComposeRows(const PanelView& view, int rows) {
  std::vector<std::string> lines(static_cast<std::size_t>(std::max(rows, 0)));
  for (const GridText& t : view.texts) {
    // Text on a row outside the grid, or at a negative column, is dropped. Text that runs past the
    // line end widens the line with spaces.
    if (t.row < 0 || t.row >= rows || t.column < 0) continue;
    std::string& line = lines[static_cast<std::size_t>(t.row)];
    const std::size_t end = static_cast<std::size_t>(t.column) + t.text.size();
    if (line.size() < end) line.resize(end, ' ');
    // Later texts overwrite earlier ones where they cross.
    line.replace(static_cast<std::size_t>(t.column), t.text.size(), t.text);
  }
  // A line of only spaces ends up empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

int ScrollKeyPosition(PanelKey key, const ScrollBarState& bar) {
  int p = 0;
  switch (key) {
    case PanelKey::PageUp: p = bar.position - bar.largeChange; break;
    case PanelKey::PageDown: p = bar.position + bar.largeChange; break;
    case PanelKey::End: p = bar.maximum; break;
    case PanelKey::Home: p = bar.minimum; break;
    case PanelKey::Up: p = bar.position - bar.smallChange; break;
    case PanelKey::Down: p = bar.position + bar.smallChange; break;
    default: return -1;
  }
  // -1 means the key is no scroll key, or the bar is already at that end.
  p = std::max(std::min(p, bar.maximum), bar.minimum);
  return p == bar.position ? -1 : p;
}

KeyDecision DecidePanelKey(PanelKey key, int editMode, const ScrollBarState& bar) {
  const int p = ScrollKeyPosition(key, bar);
  // While a field is being edited, the scroll keys go to the editor. So do scroll keys pressed at
  // the bar's limit.
  if (p != -1 && editMode == 0) return {KeyAction::Scroll, p};
  if (key == PanelKey::Enter) return {KeyAction::Commit, -1};
  if (key == PanelKey::Escape) return {KeyAction::Cancel, -1};
  return {KeyAction::Edit, -1};
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  // 16 fails every radix up to 16, so any character that is no digit is rejected.
  return 16;
}

bool DigitFilter(EditText& edit, int radix) {
  // Each removed character before a position moves that position left by one. In '1g2' with radix
  // 16 and the cursor at 3, the g goes and the cursor becomes 2. A selection that covers removed
  // characters shrinks by their number.
  const int selectionEnd = edit.selectionStart + edit.selectionLength;
  std::u16string kept;
  int cursor = edit.cursor, start = edit.selectionStart, end = selectionEnd;
  for (int i = 0; i < static_cast<int>(edit.text.size()); ++i) {
    if (DigitValue(edit.text[static_cast<std::size_t>(i)]) < radix) {
      kept.push_back(edit.text[static_cast<std::size_t>(i)]);
      continue;
    }
    // A removed character before a position moves that position left.
    if (i < edit.cursor) --cursor;
    if (i < edit.selectionStart) --start;
    if (i < selectionEnd) --end;
  }
  // If nothing was removed, the edit is left untouched and false is returned.
  if (kept.size() == edit.text.size()) return false;
  edit.text = std::move(kept);
  edit.cursor = cursor;
  edit.selectionStart = start;
  edit.selectionLength = end - start;
  return true;
}

bool FilterTypedText(EditText& edit, const FieldFilter& filter) {
  bool changed = false;
  if (filter.upperCase) {
    for (char16_t& c : edit.text) {
      if (c >= u'a' && c <= u'z') {
        c = static_cast<char16_t>(c - u'a' + u'A');
        changed = true;
      }
    }
  }
  // A radix of 0 or less turns the digit filter off.
  if (filter.radix > 0 && DigitFilter(edit, filter.radix)) changed = true;
  return changed;
}

std::uint64_t ParseField(std::u16string_view text, int radix) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char16_t c : text) {
    const int d = DigitValue(c);
    if (d >= radix) break;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // Once the value reaches kFieldOverflow, that value itself is returned, so callers can test
    // for it.
    if (value >= kFieldOverflow) return kFieldOverflow;
  }
  return value;
}

std::string NarrowText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each UTF-16 unit becomes one byte, and units above 0xFF become 0x7F.
  for (char16_t c : text) out.push_back(static_cast<char>(c <= 0xFF ? c : 0x7F));
  return out;
}

std::optional<std::uint8_t> CharacterCode(std::u16string_view text) {
  // Only the first unit counts. Empty text, or a first unit above 0xFF, has no code.
  if (text.empty() || text[0] > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(text[0]);
}

Rect EditorPlacement(const EditorSlot& slot, int panelLeft, int panelTop, int cellWidth, int lineHeight) {
  // Zero width means the slot has no editor, so an empty rect is returned. The editor is always
  // one line high.
  if (slot.width == 0) return {};
  return {panelLeft + slot.column * cellWidth, panelTop + slot.row * lineHeight, slot.width * cellWidth, lineHeight};
}

}  // namespace common
