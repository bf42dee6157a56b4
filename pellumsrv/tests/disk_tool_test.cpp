/*
 * Runs the disk tool in process through DiskToolMain with captured output and error streams. The
 * checks cover exit codes (0 done, 1 failed, 2 usage), messages, and the image files left behind.
 * Files put by the tool are read back both with the tool's get and byte by byte through the drive
 * protocol, so the tool's on-disk layout must match what the computer reads. Failure cases require
 * the image to stay byte-for-byte unchanged and no extra files to remain in the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/cli/DiskTool.h"

namespace pellum {
namespace {

using test::N;
using test::TempDir;
using V = std::vector<std::uint8_t>;

struct Result {
  int code;
  std::string out;
  std::string err;
};

// args hold no program name; args[0] is the command or an option.
Result Tool(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = DiskToolMain(args, out, err);
  return {code, out.str(), err.str()};
}

// Seeded, so a failing case repeats with the same data.
V RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  V v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Reads a file back the way the computer does: open 0x32, then read next
// (0x20) until the drive says "last sector", all byte by byte.
V ReadThroughProtocol(const std::filesystem::path& image, std::string_view name, std::uint8_t* type = nullptr) {
  // A fresh drive per call mounts the image from its name, so nothing from the tool's run carries
  // over.
  Drive d;
  d.fdd.imageName = image.string();
  BiosInit(d);
  auto x = [&d](int b) { return BiosExchange(d, static_cast<std::uint8_t>(b)); };
  // Open 0x32 with block length 14: the ignored byte, handle 5, type 0, then 11 name bytes.
  x(0x32), x(14), x(0), x(0), x(5), x(0);
  for (std::uint8_t c : N(name)) x(c);
  const int count = x(0) | (x(0) << 8);
  // A found file answers count 17 and status 0x10, then 16 entry bytes whose first byte is the
  // type. Otherwise the result is {0xEE}, which no case expects.
  if (count != 17 || x(0) != 0x10) return {0xEE};  // not found
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t b = x(0);
    if (i == 0 && type) *type = b;
  }
  V data;
  for (int sector = 0; sector < 4096; ++sector) {
    // Read next (0x20) with a two-byte block: the ignored byte and handle 5.
    x(0x20), x(2), x(0), x(0), x(5);
    // n counts the status byte plus the data, so n − 1 data bytes follow. Any status other than
    // 0x00 ends the loop, and 4096 sectors bounds a runaway chain.
    const int n = x(0) | (x(0) << 8);
    const std::uint8_t st = x(0);
    for (int i = 1; i < n; ++i) data.push_back(x(0));
    if (st != 0x00) break;
  }
  // Closes handle 5. The reply is not checked.
  x(0x40), x(5);
  return data;
}

TEST(PellumDiskTool, NamesAreElevenBytes) {
  struct Case {
    const char* text;
    const char* stored;  // nullptr: refused
  };
  // Accepted forms: a dotted name with up to 8 characters before the last dot and up to 3 after
  // it, padded with spaces; 11 characters without a dot taken as they are; or a quoted 11-byte
  // form allowing spaces and \x escapes. Refused: empty, too long, an empty base, a space in the
  // dotted form, non-ASCII text, a short quoted name, and a bad escape.
  const Case cases[] = {
      {"HELLO.BAS", "HELLO   BAS"}, {"A", "A          "},       {"ABCDEFGH.X", "ABCDEFGHX  "},
      {"NAME.", "NAME       "},      {"ABCDEFGHBAS", "ABCDEFGHBAS"}, {"MY FILE BAS", "MY FILE BAS"},
      {"V1.2.TXT", "V1.2    TXT"},   {"\"AB\\x00\\x1A       \"", "AB\x00\x1A       "},
      {"", nullptr},                   {"ABCDEFGHI", nullptr},     {"ABCDEFGHI.BAS", nullptr},
      {"A.BASX", nullptr},             {".BAS", nullptr},          {"A B.C", nullptr},
      {"ABCDEFGHIJKL", nullptr},       {"\xC3\x84.TXT", nullptr},  {"\"SHORT\"", nullptr},
      {"\"AB\\x0G        \"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto name = ParseDriveName(c.text);
    ASSERT_EQ(name.has_value(), c.stored != nullptr);
    if (!c.stored) continue;
    // The expected string is built with length 11, so embedded NUL bytes are compared too.
    EXPECT_EQ(std::string(name->begin(), name->end()), std::string(c.stored, 11));
    // Every accepted name must survive a print-and-parse round trip, because names shown by ls are
    // typed back in.
    EXPECT_EQ(ParseDriveName(FormatDriveName(*name)), name);  // what ls prints reads back
  }
  EXPECT_EQ(FormatDriveName(N("HELLO   BAS")), "HELLO.BAS");
  EXPECT_EQ(FormatDriveName(N("MY FILE BAS")), "\"MY FILE BAS\"");
}

TEST(PellumDiskTool, FormatCreatesOrReformatsAnImage) {
  TempDir dir;
  const std::string image = (dir / "disk0.bin").string();
  Result r = Tool({"format", image});
  ASSERT_EQ(r.code, 0) << r.err;
  // The default size is 2048 sectors of 256 bytes. free reports bytes as clusters times 1024, for
  // example 508 × 1024 = 520192.
  EXPECT_EQ(r.out, image + ": formatted, 508 clusters free\n");
  EXPECT_EQ(std::filesystem::file_size(image), 2048u * 256);
  EXPECT_EQ(Tool({"free", image}).out, "508 clusters free (520192 bytes)\n");

  ASSERT_EQ(Tool({"format", (dir / "small.bin").string(), "--sectors", "100"}).code, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "small.bin"), 100u * 256);
  EXPECT_EQ(Tool({"free", (dir / "small.bin").string()}).out, "21 clusters free (21504 bytes)\n");

  // An existing image keeps its size, its files are gone.
  test::WriteFile(dir / "a.txt", V{1, 2, 3});
  ASSERT_EQ(Tool({"put", image, (dir / "a.txt").string()}).code, 0);
  ASSERT_EQ(Tool({"format", image}).code, 0);
  EXPECT_EQ(Tool({"ls", image}).out, "type  name            sectors  cluster\n");
  EXPECT_EQ(std::filesystem::file_size(image), 2048u * 256);

  for (const char* bad : {"5", "19", "65537", "many"}) {
    r = Tool({"format", (dir / "bad.bin").string(), "--sectors", bad});
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
  }
  // An existing image keeps its size, so asking for another size is refused.
  r = Tool({"format", image, "--sectors", "100"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("another size"), std::string::npos) << r.err;
}

TEST(PellumDiskTool, PutWritesWhatTheProtocolReadsBack) {
  TempDir dir;
  const std::string image = (dir / "disk.bin").string();
  ASSERT_EQ(Tool({"format", image}).code, 0);
  struct Case {
    const char* name;
    V data;
  };
  V endsInMark = RandomBytes(300, 1);
  endsInMark.back() = 0x1A;
  V endsInZeros = RandomBytes(600, 2);
  std::fill(endsInZeros.end() - 50, endsInZeros.end(), 0);
  // The sizes around 256 exercise the sector boundary. MARK and ZEROS end in bytes that match the
  // end mark and the padding, and they must still come back whole.
  const Case cases[] = {
      {"EMPTY", {}},
      {"ONE", {0x41}},
      {"S255", RandomBytes(255, 3)},
      {"S256", RandomBytes(256, 4)},
      {"S257", RandomBytes(257, 5)},
      {"MARK", endsInMark},
      {"ZEROS", endsInZeros},
      {"BIG", RandomBytes(150'000, 6)},  // more than one write block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / "in.bin", c.data);
    const Result r = Tool({"put", image, (dir / "in.bin").string(), "--name", c.name, "--type", "0x24"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::uint8_t type = 0;
    EXPECT_EQ(ReadThroughProtocol(image, c.name, &type), c.data);
    EXPECT_EQ(type, 0x24);
    ASSERT_EQ(Tool({"get", image, c.name, (dir / "out.bin").string()}).code, 0);
    EXPECT_EQ(test::ReadFile(dir / "out.bin"), c.data);
  }

  // On the disk: the data, the 0x1A end mark, zero padding to the sector's
  // end; ls counts the sectors (S256 needs a second sector for its mark).
  const V disk = test::ReadFile(image);
  const std::string ls = Tool({"ls", image}).out;
  // S256 needs two sectors because its end mark spills into a second one. Its first cluster is 7.
  EXPECT_NE(ls.find("24    S256                  2        7\n"), std::string::npos) << ls;
  // Cluster 7 starts at byte 7 × 4 × 256, four sectors per cluster. Offset 256 is the first byte
  // of its second sector.
  const auto s256 = disk.begin() + 7 * 4 * 256;
  EXPECT_EQ(s256[256], 0x1A);
  EXPECT_TRUE(std::all_of(s256 + 257, s256 + 512, [](auto b) { return b == 0; }));
  // 150000 data bytes plus the end mark need 150001 / 256 rounded up, which is 586 sectors.
  EXPECT_NE(ls.find("24    BIG                 586       "), std::string::npos) << ls;
}

TEST(PellumDiskTool, LsRmAndFree) {
  TempDir dir;
  const std::string image = (dir / "disk.bin").string();
  ASSERT_EQ(Tool({"format", image}).code, 0);
  test::WriteFile(dir / "hello.bas", V(700, 'x'));
  ASSERT_EQ(Tool({"put", image, (dir / "hello.bas").string(), "--type", "3"}).code, 0);
  ASSERT_EQ(Tool({"put", image, (dir / "hello.bas").string(), "--name", "MY FILE BAS"}).code, 0);
  // Putting a file of the same name replaces it.
  ASSERT_EQ(Tool({"put", image, (dir / "hello.bas").string(), "--type", "3"}).code, 0);
  // Without --name, the file's own name is used as given, in lower case. The replacing put lists
  // first, at cluster 4.
  EXPECT_EQ(Tool({"ls", image}).out,
            "type  name            sectors  cluster\n"
            "03    hello.bas             3        4\n"
            "00    \"MY FILE BAS\"         3        5\n");
  // The two 700-byte files take one cluster each (701 bytes fits in three sectors), so 508 − 2 =
  // 506.
  EXPECT_EQ(Tool({"free", image}).out, "506 clusters free (518144 bytes)\n");
  ASSERT_EQ(Tool({"rm", image, "\"MY FILE BAS\""}).code, 0);
  ASSERT_EQ(Tool({"rm", image, "hello.bas"}).code, 0);
  EXPECT_EQ(Tool({"free", image}).out, "508 clusters free (520192 bytes)\n");
}

TEST(PellumDiskTool, FailuresLeaveTheImageAsItWas) {
  TempDir dir;
  const std::string image = (dir / "disk.bin").string();
  const std::string missing = (dir / "missing.bin").string();
  // 24 sectors leave room for two clusters. FIRST takes one, so the two-cluster large file cannot
  // fit.
  ASSERT_EQ(Tool({"format", image, "--sectors", "24"}).code, 0);  // room for two clusters
  test::WriteFile(dir / "small", V(10, 1));
  test::WriteFile(dir / "large", V(1200, 2));  // five sectors: two clusters
  ASSERT_EQ(Tool({"put", image, (dir / "small").string(), "--name", "FIRST"}).code, 0);
  const V before = test::ReadFile(image);
  std::filesystem::create_directory(dir / "folder");

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"put", image, (dir / "large").string()}, 1, "the disk is full (drive status 0x04)"},
      {{"put", image, (dir / "nothing").string()}, 1, "no such file"},
      {{"put", image, (dir / "folder").string(), "--name", "F"}, 1, "is a folder, not a file"},
      {{"put", image, "/dev/zero", "--name", "Z"}, 1, "not a regular file"},
      {{"put", image, (dir / "small").string(), "--name", "TOO LONG NAME"}, 1, "bad file name"},
      {{"put", image, (dir / "small").string(), "--type", "256"}, 1, "--type"},
      {{"put", missing, (dir / "small").string()}, 1, "no such disk image"},
      {{"get", image, "NONE", (dir / "out").string()}, 1, "no file NONE"},
      {{"get", missing, "FIRST", (dir / "out").string()}, 1, "no such disk image"},
      {{"rm", image, "NONE"}, 1, "no file NONE"},
      {{"rm", image, "A.TOOLONG"}, 1, "bad file name"},
      {{"ls", missing}, 1, "no such disk image"},
      {{"ls", (dir / "folder").string()}, 1, "cannot open"},
      {{"free", (dir / "small").string()}, 1, "too small"},
      {{"ls"}, 2, "usage"},
      {{"put", image}, 2, "usage"},
      {{"put", image, (dir / "small").string(), "--colour", "red"}, 2, "pellum-disk: unknown option --colour\nusage"},
      {{"put", image, (dir / "small").string(), "-x"}, 2, "unknown option -x"},
      {{"put", image, (dir / "small").string(), "--name"}, 2, "option --name needs a value"},
      {{"ls", image, "--ignore-case"}, 2, "unknown option --ignore-case"},
      {{"format", "--server", "127.0.0.1:1", "--sectors", "64"}, 2, "--sectors is for image files"},
      {{"ls", "--server", "localhost"}, 1, "--server needs HOST:PORT"},
      {{"copy", image}, 2, "unknown command"},
      {{"--verbose"}, 2, "unknown option --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    const Result r = Tool(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every failing or usage case must leave the image exactly as it was.
    EXPECT_EQ(test::ReadFile(image), before);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  EXPECT_FALSE(std::filesystem::exists(missing));
  // No working copies are left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // Four entries remain: disk.bin, small, large and folder. There is no output file, no
  // missing.bin and no working copy.
  EXPECT_EQ(files, 4);
}

TEST(PellumDiskTool, HelpGoesToStandardOutputUsageErrorsToStandardError) {
  // Help goes to standard output with exit code 0, whether asked for alone or after a command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"put", "--help"}, {"-h"}}) {
    const Result r = Tool(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--type T"), std::string::npos);
    EXPECT_NE(r.out.find("the type byte of the directory entry"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const Result none = Tool({});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  // With no arguments, standard error starts with the usage text and the exit code is 2.
  EXPECT_EQ(none.err.rfind("usage: pellum-disk", 0), 0u) << none.err;
}

// A file whose cluster chain breaks off before its last sector reads as far
// as it goes; the tool says so, not that the disk is full, and writes no
// output file.
TEST(PellumDiskTool, BrokenChainIsNotAFullDisk) {
  TempDir dir;
  const std::string image = (dir / "disk.bin").string();
  ASSERT_EQ(Tool({"format", image}).code, 0);
  test::WriteFile(dir / "long", V(1200, 'L'));  // five sectors: clusters 4 and 5
  ASSERT_EQ(Tool({"put", image, (dir / "long").string(), "--name", "LONG"}).code, 0);
  V disk = test::ReadFile(image);
  disk[2 * 5] = 0x00;  // the entry of cluster 5 loses its in-use bit
  test::WriteFile(image, disk);
  // The broken chain makes get exit 1 with the chain message, still shows the drive status, and
  // write no output file.
  const Result r = Tool({"get", image, "LONG", (dir / "out").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read LONG: the file's cluster chain is broken"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(drive status 0x04)"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(PellumDiskTool, PutSaysReplacedAndNamesInOtherCaseAreFound) {
  TempDir dir;
  const std::string image = (dir / "disk.bin").string();
  ASSERT_EQ(Tool({"format", image}).code, 0);
  test::WriteFile(dir / "prog.bas", V{'1', '0'});
  Result r = Tool({"put", image, (dir / "prog.bas").string(), "--name", "PROG.BAS"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  r = Tool({"put", image, (dir / "prog.bas").string(), "--name", "PROG.BAS"});
  // The first put prints nothing. Replacing prints one line on standard output.
  EXPECT_EQ(r.out, "PROG.BAS: replaced the file of that name\n");

  // The name as the computer wrote it, typed in lower case.
  r = Tool({"get", image, "prog.bas", (dir / "out").string()});
  EXPECT_EQ(r.code, 1);
  // An exact-case lookup fails but names the stored name that differs only in case.
  EXPECT_NE(r.err.find("no file prog.bas on " + image + " (names differ in upper and lower case; the disk has PROG.BAS"),
            std::string::npos)
      << r.err;
  r = Tool({"get", image, "prog.bas", (dir / "out").string(), "--ignore-case"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir / "out"), (V{'1', '0'}));

  // A lower-case name is written as given, with a note.
  r = Tool({"put", image, (dir / "prog.bas").string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("note: prog.bas has lower-case letters"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--name PROG.BAS"), std::string::npos) << r.err;
  // Two names now match apart from case: --ignore-case does not guess.
  r = Tool({"rm", image, "Prog.Bas", "--ignore-case"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("several names differ from it only in case: PROG.BAS, prog.bas"), std::string::npos) << r.err;
  ASSERT_EQ(Tool({"rm", image, "PROG.BAS"}).code, 0);
  // Once PROG.BAS is removed, only one name matches apart from case, so --ignore-case removes
  // prog.bas.
  ASSERT_EQ(Tool({"rm", image, "PROG.bas", "--ignore-case"}).code, 0);
  EXPECT_EQ(Tool({"ls", image}).out, "type  name            sectors  cluster\n");
}

}  // namespace
}  // namespace pellum
