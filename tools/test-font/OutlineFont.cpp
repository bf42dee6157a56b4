/*
 * Builds a TrueType file in memory from a pixel font. DrawGlyph turns each row's runs of ink into
 * rectangles in font units, GlyphData encodes those rectangles as glyf outlines, and
 * OutlineFontFile packs them into glyf, loca and hmtx together with the fixed tables, behind a
 * directory sorted by tag. Every integer goes out big-endian through Bytes. Only codes 0x20 to
 * 0x7E are emitted, as glyphs 1 onward after an empty glyph 0. The head checksum adjustment is
 * patched in last, once the checksum of the whole file is known.
 */
#include "tools/test-font/OutlineFont.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace art {

namespace {

constexpr char32_t kFirstCode = 0x20;
constexpr char32_t kLastCode = 0x7E;

// Big-endian bytes, as every TrueType table is written.
class Bytes {
 public:
  void U8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
  void U16(unsigned v) {
    U8(v >> 8);
    U8(v);
  }
  // Negative values go out as two's complement, so -100 becomes 0xFF9C.
  void I16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
  void U32(std::uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  // Only the four characters are written, without the terminating NUL.
  void Tag(const char (&tag)[5]) { out_.append(tag, 4); }
  void Append(const std::string& s) { out_ += s; }
  void PadTo4() {
    while (out_.size() % 4 != 0) U8(0);
  }
  std::size_t Size() const { return out_.size(); }
  std::string& Str() { return out_; }

 private:
  std::string out_;
};

struct Rect {
  int x0, y0, x1, y1;
};

struct Glyph {
  std::vector<Rect> rects;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// One rectangle per run of dots in a row; row 0 is the top one and the last
// row stands on the baseline.
Glyph DrawGlyph(const PixelFont& font, char32_t code, const OutlineMetrics& m) {
  Glyph g;
  for (int y = 0; y < font.height; ++y) {
    // Y grows upward in font units. With height 7 and dot 100, row 0 spans 600 to 700 and row 6
    // spans 0 to 100.
    const int bottom = (font.height - 1 - y) * m.dot;
    for (int x = 0; x < font.width;) {
      if (!font.Dot(code, x, y)) {
        ++x;
        continue;
      }
      // A run ends at the first paper dot or at the end of the row, and x stays there for the
      // outer loop. Ink at dots 1 to 3, with leftBearing 100 and dot 100, gives x0 = 200 and x1 =
      // 500.
      const int start = x;
      while (x < font.width && font.Dot(code, x, y)) ++x;
      g.rects.push_back({m.leftBearing + start * m.dot, bottom, m.leftBearing + x * m.dot, bottom + m.dot});
    }
  }
  // A blank glyph keeps an all-zero bounding box.
  if (g.rects.empty()) return g;
  g.xMin = g.yMin = 1 << 30;
  g.xMax = g.yMax = -(1 << 30);
  for (const Rect& r : g.rects) {
    g.xMin = std::min(g.xMin, r.x0);
    g.yMin = std::min(g.yMin, r.y0);
    g.xMax = std::max(g.xMax, r.x1);
    g.yMax = std::max(g.yMax, r.y1);
  }
  return g;
}

// A simple glyph: every rectangle a clockwise contour of four on-curve
// points, coordinates as 16-bit deltas.
std::string GlyphData(const Glyph& g) {
  // A blank glyph gets no bytes at all, so its loca entry equals the next glyph's offset.
  if (g.rects.empty()) return {};
  Bytes b;
  // The contour count comes first, then the bounding box, then the last point index of each
  // contour: contour i ends at point 4i + 3.
  b.I16(static_cast<int>(g.rects.size()));
  b.I16(g.xMin);
  b.I16(g.yMin);
  b.I16(g.xMax);
  b.I16(g.yMax);
  for (std::size_t i = 0; i < g.rects.size(); ++i) b.U16(static_cast<unsigned>(i * 4 + 3));
  b.U16(0);  // no instructions
  // Flag 0x01 alone marks an on-curve point whose coordinates are signed 16-bit deltas.
  for (std::size_t i = 0; i < g.rects.size() * 4; ++i) b.U8(0x01);  // on the curve
  std::vector<std::array<int, 2>> points;
  for (const Rect& r : g.rects) {
    // The points go up the left edge, across the top and down the right, which is clockwise with y
    // pointing up.
    points.push_back({r.x0, r.y0});
    points.push_back({r.x0, r.y1});
    points.push_back({r.x1, r.y1});
    points.push_back({r.x1, r.y0});
  }
  // All x deltas come first and then all y deltas, each relative to the previous point on the same
  // axis, starting from 0.
  for (int axis = 0; axis < 2; ++axis) {
    int last = 0;
    for (const auto& p : points) {
      b.I16(p[axis] - last);
      last = p[axis];
    }
  }
  while (b.Size() % 4 != 0) b.U8(0);
  return b.Str();
}

std::uint32_t CheckSum(const std::string& table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // A trailing partial word is padded with zero bytes. The sum wraps modulo 2^32.
      const std::uint8_t byte = i + k < table.size() ? static_cast<std::uint8_t>(table[i + k]) : 0;
      word = word << 8 | byte;
    }
    sum += word;
  }
  return sum;
}

std::string NameTable(const std::string& family) {
  // Six strings for name IDs 1 to 6 below. The last is the family with its spaces removed, plus
  // "-Regular".
  const std::string names[] = {family, "Regular", family + " Regular", family, "Version 1.0", [&] {
                                 std::string ps;
                                 for (char c : family)
                                   if (c != ' ') ps += c;
                                 return ps + "-Regular";
                               }()};
  Bytes b;
  const unsigned count = std::size(names);
  b.U16(0);
  b.U16(count);
  // String storage starts after the 6 header bytes and 12 bytes per record.
  b.U16(6 + 12 * count);
  std::string strings;
  for (unsigned i = 0; i < count; ++i) {
    b.U16(3);       // Windows
    b.U16(1);       // Unicode BMP
    b.U16(0x0409);  // English
    b.U16(i + 1);   // family, style, unique name, full name, version, PostScript name
    b.U16(static_cast<unsigned>(names[i].size() * 2));
    b.U16(static_cast<unsigned>(strings.size()));
    for (char c : names[i]) {
      // Each char becomes a big-endian UTF-16 unit with a zero high byte.
      strings += '\0';
      strings += c;
    }
  }
  b.Append(strings);
  return b.Str();
}

// Format 4: the codes kFirstCode..kLastCode map to glyphs 1.. in order.
std::string CmapTable() {
  Bytes b;
  b.U16(0);
  b.U16(1);
  b.U16(3);
  b.U16(1);
  // There is one encoding record (platform 3, encoding 1), and its subtable starts at byte 12,
  // right after this header.
  b.U32(12);
  const unsigned segments = 2;
  b.U16(4);
  // The length is 14 header bytes, a 2-byte pad and four arrays of 2 segments each: 14 + 2 + 16 =
  // 32.
  b.U16(16 + 8 * segments);
  b.U16(0);
  b.U16(segments * 2);
  b.U16(4);  // search range: 2 x the largest power of 2 <= segments
  b.U16(1);
  b.U16(0);
  // The end codes are kLastCode and then 0xFFFF for the required final segment. The 0 after them
  // is the reserved pad.
  b.U16(kLastCode);
  b.U16(0xFFFF);
  b.U16(0);
  b.U16(kFirstCode);
  b.U16(0xFFFF);
  // This idDelta maps code c to c + 1 - 0x20, so space becomes glyph 1 and '~' glyph 95. The final
  // segment's delta 1 wraps 0xFFFF to glyph 0.
  b.I16(1 - static_cast<int>(kFirstCode));
  b.I16(1);
  // Zero range offsets mean glyph ids come from idDelta alone.
  b.U16(0);
  b.U16(0);
  return b.Str();
}

}  // namespace

std::string OutlineFontFile(const PixelFont& font, const std::string& family, const OutlineMetrics& m) {
  // Glyph 0 is the empty .notdef, then one glyph per code.
  std::vector<Glyph> glyphs(1);
  for (char32_t c = kFirstCode; c <= kLastCode; ++c) glyphs.push_back(DrawGlyph(font, c, m));
  const unsigned count = static_cast<unsigned>(glyphs.size());

  Bytes glyf, loca, hmtx;
  // The font box starts at 0, so it always includes the origin.
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  unsigned maxPoints = 0, maxContours = 0;
  for (const Glyph& g : glyphs) {
    // Each glyph's start offset goes into loca, and one more entry after the loop marks the end,
    // so glyph i spans entries i to i + 1.
    loca.U32(static_cast<std::uint32_t>(glyf.Size()));
    glyf.Append(GlyphData(g));
    // Every glyph shares one advance. The left side bearing is the glyph's xMin, which is 0 for
    // blank glyphs.
    hmtx.U16(static_cast<unsigned>(m.advance));
    hmtx.I16(g.xMin);
    xMin = std::min(xMin, g.xMin);
    yMin = std::min(yMin, g.yMin);
    xMax = std::max(xMax, g.xMax);
    yMax = std::max(yMax, g.yMax);
    maxContours = std::max(maxContours, static_cast<unsigned>(g.rects.size()));
    maxPoints = std::max(maxPoints, static_cast<unsigned>(g.rects.size() * 4));
  }
  loca.U32(static_cast<std::uint32_t>(glyf.Size()));

  Bytes head;
  head.U32(0x00010000);
  head.U32(0x00010000);
  head.U32(0);  // checksum adjustment, set below
  head.U32(0x5F0F3CF5);
  head.U16(0x000B);  // baseline at 0, left bearing at 0, whole pixel sizes
  head.U16(static_cast<unsigned>(m.unitsPerEm));
  for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
  head.I16(xMin);
  head.I16(yMin);
  head.I16(xMax);
  head.I16(yMax);
  head.U16(0);
  head.U16(8);
  head.I16(2);
  head.I16(1);  // long offsets in loca
  head.I16(0);

  Bytes hhea;
  hhea.U32(0x00010000);
  hhea.I16(m.ascender);
  // OutlineMetrics keeps descender positive, and the table wants it negative.
  hhea.I16(-m.descender);
  hhea.I16(0);
  hhea.U16(static_cast<unsigned>(m.advance));
  hhea.I16(0);
  // With equal advances, the smallest right side bearing is advance minus the largest xMax.
  hhea.I16(m.advance - xMax);
  hhea.I16(xMax);
  hhea.I16(1);
  hhea.I16(0);
  hhea.I16(0);
  for (int i = 0; i < 4; ++i) hhea.I16(0);
  hhea.I16(0);
  // There is one full metric per glyph, matching the hmtx entries written above.
  hhea.U16(count);

  Bytes maxp;
  maxp.U32(0x00010000);
  maxp.U16(count);
  maxp.U16(maxPoints);
  maxp.U16(maxContours);
  maxp.U16(0);
  maxp.U16(0);
  maxp.U16(2);
  for (int i = 0; i < 8; ++i) maxp.U16(0);

  Bytes os2;
  os2.U16(4);
  os2.I16(m.advance);
  os2.U16(400);  // regular weight
  os2.U16(5);    // normal width
  os2.U16(0);    // installable
  for (int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0}) os2.I16(v);
  for (int v : {2, 0, 5, 9, 0, 0, 0, 0, 0, 0}) os2.U8(static_cast<unsigned>(v));  // proportion 9: monospaced
  os2.U32(1);  // Basic Latin
  os2.U32(0);
  os2.U32(0);
  os2.U32(0);
  os2.Tag("PCKT");
  os2.U16(0x0040);  // regular
  os2.U16(kFirstCode);
  os2.U16(kLastCode);
  os2.I16(m.ascender);
  os2.I16(-m.descender);
  os2.I16(0);
  os2.U16(static_cast<unsigned>(m.ascender));
  os2.U16(static_cast<unsigned>(m.descender));
  os2.U32(1);  // Latin 1
  os2.U32(0);
  // x-height is five dots and cap height is the full glyph height.
  os2.I16(5 * m.dot);
  os2.I16(font.height * m.dot);
  os2.U16(0);
  os2.U16(0x20);
  os2.U16(1);

  Bytes post;
  post.U32(0x00030000);  // no glyph names
  post.U32(0);
  // The underline sits one dot below the baseline and is half a dot thick.
  post.I16(-m.dot);
  post.I16(m.dot / 2);
  post.U32(1);  // fixed pitch
  for (int i = 0; i < 4; ++i) post.U32(0);

  // The table directory lists the tables sorted by tag.
  struct Table {
    const char (&tag)[5];
    std::string data;
  };
  // The array is already in tag order, since the uppercase "OS/2" sorts before the lowercase tags.
  Table tables[] = {{"OS/2", os2.Str()}, {"cmap", CmapTable()},   {"glyf", glyf.Str()}, {"head", head.Str()},
                    {"hhea", hhea.Str()}, {"hmtx", hmtx.Str()},  {"loca", loca.Str()}, {"maxp", maxp.Str()},
                    {"name", NameTable(family)}, {"post", post.Str()}};
  const unsigned n = std::size(tables);
  Bytes file;
  file.U32(0x00010000);
  file.U16(n);
  file.U16(128);  // 16 x the largest power of 2 <= n (8)
  file.U16(3);
  // 10 tables give 10 * 16 - 128 = 32, with entry selector 3 = log2(8).
  file.U16(n * 16 - 128);
  // Data begins after the 12-byte header and one 16-byte record per table. Each table starts on a
  // 4-byte boundary, which matches PadTo4 below.
  std::size_t offset = 12 + 16 * n;
  std::size_t headOffset = 0;
  for (const Table& t : tables) {
    file.Tag(t.tag);
    // The head checksum is taken while its adjustment field is still zero.
    file.U32(CheckSum(t.data));
    file.U32(static_cast<std::uint32_t>(offset));
    file.U32(static_cast<std::uint32_t>(t.data.size()));
    if (std::string(t.tag) == "head") headOffset = offset;
    offset += (t.data.size() + 3) / 4 * 4;
  }
  for (const Table& t : tables) {
    file.Append(t.data);
    file.PadTo4();
  }
  // The adjustment makes the whole file sum to 0xB1B0AFBA. It is stored big-endian 8 bytes into
  // head, and head's own directory checksum is left unchanged.
  const std::uint32_t adjustment = 0xB1B0AFBAu - CheckSum(file.Str());
  for (int k = 0; k < 4; ++k) file.Str()[headOffset + 8 + k] = static_cast<char>(adjustment >> (24 - 8 * k));
  return file.Str();
}

}  // namespace art
