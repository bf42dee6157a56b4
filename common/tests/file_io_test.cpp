#include "common/file_io.h"

#include "testsupport/temp_dir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace common;
namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  testsupport::TempDir temp{"pocket_file_io"};
  const fs::path dir = temp.path();
};

TEST_F(FileIo, ReadIsBoundedAndMissingFileFails) {
  std::vector<std::uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(SaveFileSafely(dir / "a.bin", data));
  auto all = ReadFileBytes(dir / "a.bin", 5000);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, data);
  auto head = ReadFileBytes(dir / "a.bin", 10);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 10u);
  EXPECT_EQ((*head)[9], 9);
  EXPECT_FALSE(ReadFileBytes(dir / "missing.bin", 10));
  EXPECT_FALSE(ReadFileBytes(dir, 10));
}

TEST_F(FileIo, SaveReplacesAndLeavesNoTemporaryFiles) {
  std::vector<std::uint8_t> first(300, 0xAA), second(20, 0x55);
  ASSERT_TRUE(SaveFileSafely(dir / "ram.bin", first));
  ASSERT_TRUE(SaveFileSafely(dir / "ram.bin", second));
  EXPECT_EQ(*ReadFileBytes(dir / "ram.bin", 1000), second);
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(FileIo, FailedSaveKeepsTheOldFile) {
  std::vector<std::uint8_t> old(64, 0x11), fresh(64, 0x22);
  ASSERT_TRUE(SaveFileSafely(dir / "ram.bin", old));
  // A read-only folder: the temporary file cannot be created. Root ignores
  // folder permissions, so the target is also made a folder-shaped obstacle
  // in a second case below.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(SaveFileSafely(dir / "ram.bin", fresh));
    EXPECT_EQ(*ReadFileBytes(dir / "ram.bin", 100), old);
  }
  fs::permissions(dir, fs::perms::owner_all);
  // Renaming over a non-empty folder fails for root as well.
  fs::create_directories(dir / "blocked" / "inside");
  EXPECT_FALSE(SaveFileSafely(dir / "blocked", fresh));
  EXPECT_TRUE(fs::is_directory(dir / "blocked" / "inside"));
  // A folder that does not exist.
  EXPECT_FALSE(SaveFileSafely(dir / "no" / "ram.bin", fresh));
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2);  // ram.bin and blocked: no temporary left behind
}

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int EntriesIn(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Calls that fail on chosen calls: write on the call numbered failWrite
// (counting from 1) with failErrno, rename on the calls listed.
struct FailingCalls {
  int writes = 0, renames = 0;
  int failWrite = 0, failErrno = ENOSPC;
  std::vector<int> failRenames;

  SaveCalls Calls() {
    const SaveCalls real = SystemSaveCalls();
    return {[this, real](int fd, const void* data, std::size_t size) -> ssize_t {
              if (++writes == failWrite) {
                errno = failErrno;
                return -1;
              }
              return real.write(fd, data, size);
            },
            [this, real](const char* from, const char* to) {
              if (std::find(failRenames.begin(), failRenames.end(), ++renames) != failRenames.end()) {
                errno = EBUSY;
                return -1;
              }
              return real.rename(from, to);
            }};
  }
};

}  // namespace

TEST_F(FileIo, LoadSaysWhyAndNeverWaitsOnAPipe) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "short.bin", Bytes(100, 7));
  struct Case {
    fs::path path;
    LoadStatus status;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "missing.bin", LoadStatus::Missing, "missing"},
      {dir / "pipe", LoadStatus::NotRegular, "not a regular file"},  // would block in open()
      {dir / "folder", LoadStatus::NotRegular, "not a regular file"},
      {"/proc/self/mem", LoadStatus::Unreadable, "unreadable (input/output error)"},  // every read fails
      {dir / "short.bin", LoadStatus::Read, ""},
  };
  for (const Case& c : cases) {
    const FileLoad f = LoadFile(c.path, 10);
    EXPECT_EQ(f.status, c.status) << c.path;
    EXPECT_EQ(f.reason, c.reason) << c.path;
    EXPECT_EQ(f.existsButUnreadable(), c.status == LoadStatus::NotRegular || c.status == LoadStatus::Unreadable);
  }
  const FileLoad f = LoadFile(dir / "short.bin", 10);
  EXPECT_EQ(f.bytes, Bytes(10, 7));
  EXPECT_EQ(f.size, 100u);  // the whole file's size, for the size notices
  EXPECT_EQ(SizeReason(f.size, 6144), "100 bytes where 6144 are needed");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST_F(FileIo, SaveKeepsTheFilesPermissions) {
  for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0664}}) {
    WriteBytes(dir / "register.bin", Bytes(36, 1));
    ASSERT_EQ(::chmod((dir / "register.bin").c_str(), mode), 0);
    ASSERT_TRUE(SaveFile(dir / "register.bin", Bytes(36, 2)).ok());
    EXPECT_EQ(ModeOf(dir / "register.bin"), mode);
    EXPECT_EQ(ReadAll(dir / "register.bin"), Bytes(36, 2));
  }
  ASSERT_TRUE(SaveFile(dir / "new.bin", Bytes(3, 3)).ok());
  EXPECT_EQ(ModeOf(dir / "new.bin"), 0644u);
}

TEST_F(FileIo, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real" / "ram0.bin", Bytes(10, 1));
  fs::create_symlink("real/ram0.bin", dir / "ram0.bin");  // relative, as users make them
  fs::create_symlink(dir / "ram0.bin", dir / "second");   // a link to the link
  ASSERT_TRUE(SaveFile(dir / "second", Bytes(20, 2)).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "ram0.bin"));
  EXPECT_TRUE(fs::is_symlink(dir / "second"));
  EXPECT_EQ(ReadAll(dir / "real" / "ram0.bin"), Bytes(20, 2));
  EXPECT_EQ(EntriesIn(dir / "real"), 1);
  // A link whose target does not exist yet: the target is created.
  fs::create_symlink("real/made.bin", dir / "dangling");
  ASSERT_TRUE(SaveFile(dir / "dangling", Bytes(5, 5)).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadAll(dir / "real" / "made.bin"), Bytes(5, 5));
}

TEST_F(FileIo, APipeIsWrittenIntoAndNeverReplaced) {
  const fs::path pipe = dir / "out.bin";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // Nobody reads it: refused at once instead of waiting forever.
  SaveResult r = SaveFile(pipe, Bytes(10, 9));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.reason, "a pipe that no program reads");
  EXPECT_TRUE(fs::is_fifo(pipe));
  // With a reader the bytes go through the pipe.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = SaveFile(pipe, Bytes(10, 9));
  EXPECT_TRUE(r.ok()) << r.reason;
  std::uint8_t got[32] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 10);
  EXPECT_EQ(got[9], 9);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(EntriesIn(dir), 1);
}

TEST_F(FileIo, ADeviceIsWrittenDirectlyAndItsErrorReported) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  const SaveResult r = SaveFile("/dev/full", Bytes(100, 1));  // every write: no space left
  EXPECT_EQ(r.error, ENOSPC);
  EXPECT_EQ(r.reason, "no space left on the disk");
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileIo, SaveErrorsGiveTheReason) {
  FailingCalls full;
  full.failWrite = 1;
  WriteBytes(dir / "ram.bin", Bytes(8, 1));
  SaveResult r = SaveFile(dir / "ram.bin", Bytes(8, 2), full.Calls());
  EXPECT_EQ(r.reason, "no space left on the disk");
  EXPECT_EQ(ReadAll(dir / "ram.bin"), Bytes(8, 1));
  EXPECT_EQ(SaveFile(dir / "no" / "ram.bin", Bytes(8, 2)).reason, "no such file or folder");
  EXPECT_EQ(SaveFile(dir, Bytes(8, 2)).reason, "a folder is in the way");
  fs::create_symlink("loop.b", dir / "loop.a");
  fs::create_symlink("loop.a", dir / "loop.b");
  EXPECT_EQ(SaveFile(dir / "loop.a", Bytes(8, 2)).reason, "too many symbolic links");
  fs::remove(dir / "loop.a");
  fs::remove(dir / "loop.b");
  if (::geteuid() != 0) {  // root ignores folder permissions
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SaveFile(dir / "ram.bin", Bytes(8, 2)).reason, "permission denied");
    fs::permissions(dir, fs::perms::owner_all);
  }
  EXPECT_EQ(EntriesIn(dir), 1);
}

TEST_F(FileIo, ASetIsSavedWhole) {
  WriteBytes(dir / "register.bin", Bytes(36, 1));
  const auto regs = Bytes(36, 2), ram = Bytes(4000, 3);
  const FileToSave set[] = {{dir / "register.bin", regs}, {dir / "ram0.bin", ram}};
  const auto results = SaveFileSet(set);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok() && results[1].ok());
  EXPECT_EQ(ReadAll(dir / "register.bin"), regs);
  EXPECT_EQ(ReadAll(dir / "ram0.bin"), ram);
  EXPECT_EQ(EntriesIn(dir), 2);
}

// The disk fills up while the second file is written: the first, complete,
// is not put in place either.
TEST_F(FileIo, ASetWithAFailedWriteStaysOld) {
  WriteBytes(dir / "register.bin", Bytes(36, 1));
  WriteBytes(dir / "ram0.bin", Bytes(4000, 1));
  FailingCalls full;
  full.failWrite = 2;
  const auto regs = Bytes(36, 2), ram = Bytes(4000, 2);  // the spans below point into them
  const FileToSave set[] = {{dir / "register.bin", regs}, {dir / "ram0.bin", ram}};
  const auto results = SaveFileSet(set, full.Calls());
  EXPECT_EQ(results[1].reason, "no space left on the disk");
  EXPECT_FALSE(results[1].heldBack);
  EXPECT_TRUE(results[0].heldBack);
  EXPECT_EQ(results[0].reason, "it belongs with ram0.bin, which could not be saved");
  EXPECT_EQ(ReadAll(dir / "register.bin"), Bytes(36, 1));
  EXPECT_EQ(ReadAll(dir / "ram0.bin"), Bytes(4000, 1));
  EXPECT_EQ(EntriesIn(dir), 2);  // no temporary file left
}

// The second rename fails after the first succeeded: the first file is put
// back from its hard link, and a file that was not there is removed again.
TEST_F(FileIo, ASetWhoseSecondRenameFailsIsPutBack) {
  for (const bool firstExisted : {true, false}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (firstExisted) WriteBytes(dir / "register.bin", Bytes(36, 1));
    WriteBytes(dir / "ram0.bin", Bytes(4000, 1));
    FailingCalls calls;
    calls.failRenames = {2};
    const auto regs = Bytes(36, 2), ram = Bytes(4000, 2);  // the spans below point into them
    const FileToSave set[] = {{dir / "register.bin", regs}, {dir / "ram0.bin", ram}};
    const auto results = SaveFileSet(set, calls.Calls());
    EXPECT_EQ(results[1].reason, "device or resource busy");
    EXPECT_TRUE(results[0].heldBack);
    if (firstExisted) EXPECT_EQ(ReadAll(dir / "register.bin"), Bytes(36, 1));
    else EXPECT_FALSE(fs::exists(dir / "register.bin"));
    EXPECT_EQ(ReadAll(dir / "ram0.bin"), Bytes(4000, 1));
    EXPECT_EQ(EntriesIn(dir), firstExisted ? 2 : 1);
  }
}

// Should putting back fail as well, the report says so plainly and the old
// contents are kept under the name it gives.
TEST_F(FileIo, ASetThatCannotBePutBackSaysItIsMixed) {
  WriteBytes(dir / "register.bin", Bytes(36, 1));
  WriteBytes(dir / "ram0.bin", Bytes(4000, 1));
  FailingCalls calls;
  calls.failRenames = {2, 3};  // the second file's rename, then the first one's way back
  const auto regs = Bytes(36, 2), ram = Bytes(4000, 2);  // the spans below point into them
  const FileToSave set[] = {{dir / "register.bin", regs}, {dir / "ram0.bin", ram}};
  const auto results = SaveFileSet(set, calls.Calls());
  EXPECT_TRUE(results[0].ok());  // it is new
  EXPECT_EQ(ReadAll(dir / "register.bin"), Bytes(36, 2));
  EXPECT_EQ(ReadAll(dir / "ram0.bin"), Bytes(4000, 1));
  const std::string& reason = results[1].reason;
  EXPECT_NE(reason.find("register.bin was saved already and could not be put back, so the files no longer match"),
            std::string::npos)
      << reason;
  const std::size_t at = reason.find("old contents are in ");
  ASSERT_NE(at, std::string::npos) << reason;
  const std::string kept = reason.substr(at + 20, reason.size() - at - 21);
  EXPECT_EQ(ReadAll(kept), Bytes(36, 1));
}

TEST_F(FileIo, ASetWithSomethingElseInAFilesPlaceIsNotSaved) {
  WriteBytes(dir / "register.bin", Bytes(36, 1));
  ASSERT_EQ(::mkfifo((dir / "ram0.bin").c_str(), 0644), 0);
  const auto regs = Bytes(36, 2), ram = Bytes(4000, 2);  // the spans below point into them
  const FileToSave set[] = {{dir / "register.bin", regs}, {dir / "ram0.bin", ram}};
  const auto results = SaveFileSet(set);
  EXPECT_EQ(results[1].reason, "not a regular file");
  EXPECT_TRUE(results[0].heldBack);
  EXPECT_EQ(ReadAll(dir / "register.bin"), Bytes(36, 1));
  EXPECT_TRUE(fs::is_fifo(dir / "ram0.bin"));
}
