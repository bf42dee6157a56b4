// Helpers shared by the tests of every program: a temporary folder per
// test, whole-file reads and writes, and running a built tool as a user
// would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh, empty folder under the system's temporary folder, named
// PREFIX_PID_TEST (the running test's name, when a test runs), so that tests
// run side by side never share one. Removed at the end, write permission
// given back first so that a test may take it away.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& file, std::string_view text);

// A 64-bit FNV-1a hash of the bytes: a short stand-in for a whole generated
// file in tests that pin it down ("this build makes exactly that file").
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
