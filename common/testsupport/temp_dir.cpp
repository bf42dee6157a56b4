/*
 * Implements the test folders and the file helpers: TempDir builds a per-process, per-test folder
 * name from gtest's current test, and the read, write and hash helpers act on whole files.
 */
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test the name part is empty, leaving PREFIX_PID.
  if (info == nullptr) return {};
  std::string name = std::string("_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised tests
  return name;
}

}  // namespace

TempDir::TempDir(std::string_view prefix)
    : path_(fs::temp_directory_path() / (std::string(prefix) + "_" + std::to_string(::getpid()) + TestName())) {
  std::error_code ec;
  // A folder left over from a run with the same name is cleared first, and a failure to remove it
  // is ignored; create_directories, which has no error code here, throws if the folder cannot be
  // made.
  fs::remove_all(path_, ec);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Only the folder itself gets owner rights back, which lets remove_all delete its entries;
  // errors are ignored so that the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xCBF29CE484222325u;
  // FNV-1a starts from the offset basis, then for each byte xors it in and multiplies by the
  // 64-bit prime, wrapping modulo 2^64.
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

}  // namespace testsupport
