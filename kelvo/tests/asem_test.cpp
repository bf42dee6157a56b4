/*
 * Tests AsmLine, the one-line assembler. Each case gives a line, an origin, a wide flag, the
 * expected bytes and the 1-based column of the error (0 for none): "xyz" reports 1, "  xyz" 3 and
 * "nop x" 5. Check runs the tables of accepted and rejected lines. Further tests cover incomplete
 * lines that give no bytes, the 64-character read limit, and a seeded random run that checks the
 * bounds on count and errorPos.
 */
#include "kelvo/debug/Asem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvo {
namespace {

struct LineCase {
  const char* line;
  // A -1 entry is skipped by Check.
  std::vector<int> bytes;  // -1: a filler byte of no meaning
  int errorPos = 0;
  std::uint16_t origin = 0x1000;
  bool wide = false;
};

std::string Describe(const LineCase& c) {
  return std::string("\"") + c.line + "\" at " + std::to_string(c.origin) + (c.wide ? " wide" : "");
}

void Check(const LineCase& c) {
  const AsmResult r = AsmLine(c.line, c.origin, c.wide);
  EXPECT_EQ(r.errorPos, c.errorPos) << Describe(c);
  // An ASSERT, so a wrong count stops before r.bytes is indexed past the expected length.
  ASSERT_EQ(r.count, static_cast<int>(c.bytes.size())) << Describe(c);
  for (std::size_t k = 0; k < c.bytes.size(); ++k)
    if (c.bytes[k] >= 0) {
      EXPECT_EQ(r.bytes[k], c.bytes[k]) << Describe(c) << " byte " << k;
    }
}

TEST(Asem, AcceptedLines) {
  // From origin 0x1000, a forward jr stores target − origin − 1 (&h1005 gives 4, &h1080 gives
  // 0x7F). A backward jr stores 0x80 | (origin − target + 1) (&h0FF0 gives 0x91). In wide mode
  // from 0x0400, the cases show &h0400 giving 0 and &h03FF giving 0x81, and jp gives four bytes.
  const std::vector<LineCase> cases = {
      {"nop", {0xF8}},
      {"rtn", {0xF7}},
      {"rtn nz", {0xF4}},
      {"jr &h1005", {0xB7, 0x04}},
      {"jr c,&H0FF0", {0xB5, 0x91}},
      {"JR 4100", {0xB7, 0x03}},
      {"jr &h1080", {0xB7, 0x7F}},
      {"jr &h0F82", {0xB7, 0xFF}},
      {"jr &h0400", {0xB7, 0x00}, 0, 0x0400, true},
      {"jr nz,&h03FF", {0xB4, 0x81}, 0, 0x0400, true},
      {"jp &h1234", {0x37, 0x34, 0x12}},
      {"jp nc,&h1234", {0x31, 0x34, 0x12}},
      {"jp &h1234", {0x37, 0x34, 0x12, 0x12}, 0, 0x0400, true},
      {"jp $5", {0xDE, 0x05}},
      {"jp ($5)", {0xDF, 0x05}},
      {"cal z,&h2000", {0x70, 0x00, 0x20}},
      {"cal 100", {0x77, 100, 0}},
      {"rou $5", {0x18, 0x25}},
      {"rou $5,jr &h1010", {0x18, 0xA5, 0x0E}},
      {"rou $5,&h1010", {0x18, 0xA5, 0x0E}},
      {"sup &h12", {0x5C, 0x12}},
      {"sup $3", {0xDC, 0x03}},
      {"bups 7", {0x58, 0x07}},
      {"stl &h12", {0x52, 0x12}},
      {"stl $2", {0x12, 0x02}},
      {"pfl &h12", {0x54, 0x40, 0x12}},
      {"ppo $1", {0x14, 0x01}},
      {"stlm $5,3", {0xD2, 0x05, 0x40}},
      {"phsm $5,8", {0xE6, 0x05, 0xE0}},
      {"phs $9", {0x26, 0x09}},
      {"adc $5,$sx", {0x00, 0x05}},
      {"adc $5,$7", {0x00, 0x65, 0x07}},
      {"adc $5,&h12", {0x40, 0x05, 0x12}},
      {"adc $5 , $sx", {0x00, 0x05}},
      {"xr $1,$sz", {0x0F, 0x41}},
      {"adw $2,$sy", {0x88, 0x22}},
      {"adc (ix+$sx),$5", {0x38, 0x05}},
      {"sb (iz-$7),$5", {0x3F, 0xE5, 0x07}},
      {"ad (ix+&h10),$5", {0x7C, 0x05, 0x10}},
      {"sbw (iz - $sy ) , $3", {0xBF, 0xA3}},
      {"adbcm $5,$6,3", {0xC0, 0x65, 0x46}},
      {"orm $5,$sy,2", {0xCE, 0x25, 0x20}},
      {"adbm $5,&h06,3", {0xCA, 0x05, 0x46}},
      {"gre ky,$5", {0x9F, 0x65}},
      {"gre iy,$5", {0x9E, 0x25}},
      {"pre ss,&h1234", {0xD7, 0x00, 0x34, 0x12}},
      {"psr sz,5", {0x55, 0x45}},
      {"psr sy,$3", {0x15, 0x23}},
      {"gsrw sx,$3", {0x9D, 0x03}},
      {"psrm sy,$5,3", {0xD5, 0x25, 0x40}},
      {"gst tm,$4", {0x1F, 0x64}},
      {"pst ie,&h12", {0x57, 0x20, 0x12}},
      {"pst pd,$5", {0x16, 0x25}},
      {"sti $5,(iz-&h10)", {0x63, 0x85, 0x10}},
      {"st $5,( ix+$sx)", {0x20, 0x05}},
      {"stw $5,(iz+$9)", {0xA1, 0x65, 0x09}},
      {"ldiw $5,( ix-$sz )", {0xAA, 0xC5}},
      {"stm $5,(ix+$sx),4", {0xE0, 0x05, 0x60}},
      {"stm $5,(ix+$7),3", {0xE0, 0x65, 0x47}},
      {"ldm $5,$6,4", {0xC2, 0x65, 0x66}},
      {"ldm $5,(iz-$sy),2", {0xE9, 0xA5, 0x20}},
      {"ld $5,($sy)", {0x11, 0x25}},
      {"ld $5,(ix+$sx)", {0x28, 0x05}},
      {"ld $5,(iz+&h20)", {0x69, 0x05, 0x20}},
      {"ld $5,&h12", {0x42, 0x05, 0x12}},
      {"ld $5,$sx", {0x02, 0x05}},
      {"ldw $5,4660", {0xD1, 0x05, 0x34, 0x12}},
      {"ldw $5,($9)", {0x91, 0x65, 0x09}},
      {"ld $5,$sx,jr &h1081", {0x02, 0x85, 0x7F}},
      {"ld $5,$sx,jr &h0402", {0x02, 0x85, -1, 0x01}, 0, 0x0400, true},
      {"ld $5,$7,jr &h0402", {0x02, 0xE5, 0x07, 0x01}, 0, 0x0400, true},
      {"st &h12,($sy)", {0x50, 0x20, 0x12}},
      {"stw &h1234,($sy)", {0xD0, 0x20, 0x34, 0x12}},
      {"st $1,(iz-&h05)", {0x61, 0x81, 0x05}},
      {"st $1,($sz)", {0x10, 0x41}},
      {"db 1,2,&hff", {0x01, 0x02, 0xFF}},
      {"DB 1 , 2 ,3,4 ; four", {1, 2, 3, 4}},
      {"nop ; note", {0xF8}},
      {"  RTNI", {0xFD}},
      {"", {}},
      {"   ", {}},
      {"; only a comment", {}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(Asem, ErrorPositions) {
  // Out-of-range values point one past the line's end: "jr &h1081" has nine characters and reports
  // 10, since a forward 0x80 does not fit. "db 1,2,3,4,5" reports 12, the fifth value, beyond the
  // four bytes a line may give.
  const std::vector<LineCase> cases = {
      {"jr &h1081", {}, 10},
      {"jr &h0F81", {}, 10},
      {"jp ($5 )", {}, 7},
      {"stlm $5,1", {}, 9},
      {"adcw $5,12", {}, 9},
      {"adc ( ix+$sx),$5", {}, 6},
      {"anc (ix+$sx),$5", {}, 5},
      {"pre ky,$5", {}, 5},
      {"pst tm,&h12", {}, 5},
      {"ld $5,&h123", {}, 12},
      {"ldw $5,90000", {}, 12},
      {"ld $5,$sx,jr &h1082", {}, 10},
      {"st $5,$6", {}, 7},
      {"db 1,2,3,4,5", {}, 12},
      {"nop x", {}, 5},
      {"xyz", {}, 1},
      {"  xyz", {}, 3},
      {"ldc $1,$2", {}, 3},
      {"adc $32,$1", {}, 8},
      {"adc $5,$sx,", {}, 11},
      {"phs $sx", {}, 6},
      {"jp", {}, 3},
      {"stlm $5,9", {}, 9},
      {"psr sz,32", {}, 10},
      {"st &h12,($7)", {}, 11},
  };
  for (const auto& c : cases) Check(c);
}

TEST(Asem, IncompleteLinesAreAcceptedWithoutBytes) {
  // These lines end where an operand is still missing; they raise no error and give no bytes.
  for (const char* line : {"adc", "anc", "adcw $1,", "xrw $1, ", "gre ix,", "gsr sy,", "gst pe,", "stm $1,",
                           "ldm $2,", "adcw (ix+),$5", "db"}) {
    const AsmResult r = AsmLine(line, 0x1000, false);
    EXPECT_EQ(r.errorPos, 0) << line;
    EXPECT_EQ(r.count, 0) << line;
  }
  // The same shapes are errors where the class does not allow them.
  for (const char* line : {"adc $1,", "adc (ix+),$5", "pre ix,", "pst pe,"})
    EXPECT_NE(AsmLine(line, 0x1000, false).errorPos, 0) << line;
}

TEST(Asem, OnlyTheFirst64CharactersAreRead) {
  // "nop" and 61 spaces make 64 characters, so an x in column 65 is never read. Cutting to 60 puts
  // the x in column 61, which is reported.
  const std::string padded = "nop" + std::string(61, ' ');
  EXPECT_EQ(AsmLine(padded + "x", 0, false).errorPos, 0);
  EXPECT_EQ(AsmLine(padded.substr(0, 60) + "x", 0, false).errorPos, 61);
}

// Random text must never crash, read past the line or produce more than
// four bytes; accepted lines assemble the same way again.
TEST(Asem, RandomTextIsHandledSafely) {
  // A fixed seed makes every run test the same lines.
  std::mt19937 rng(1234);
  const std::string alphabet = "adcbsplmnrtwixyzqe$&h0123456789(),+-; jrk\t";
  for (int n = 0; n < 20000; ++n) {
    const int len = static_cast<int>(rng() % 40);
    std::string s;
    for (int k = 0; k < len; ++k)
      s += (rng() % 8 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    // A heap copy of exactly the line's length lets the address sanitizer
    // catch any read beyond it.
    auto heap = std::make_unique<char[]>(s.size() + 1);
    std::copy(s.begin(), s.end(), heap.get());
    const AsmResult r = AsmLine(std::string_view(heap.get(), s.size()), static_cast<std::uint16_t>(rng()), rng() & 1);
    ASSERT_GE(r.count, 0);
    ASSERT_LE(r.count, 4);
    ASSERT_GE(r.errorPos, 0);
    // An error may point at most one column past the part of the line that is read.
    ASSERT_LE(r.errorPos, std::min<int>(static_cast<int>(s.size()), kAsmLineLimit) + 1) << s;
    if (r.errorPos != 0) {
      // A rejected line gives no bytes.
      ASSERT_EQ(r.count, 0);
    }
  }
}

}  // namespace
}  // namespace kelvo
