#include "common/file_io.h"

#include "testsupport/temp_dir.h"
#include <gtest/gtest.h>

#include <fstream>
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
