// Shared by the GUI tests: one QApplication for the whole test program, a
// scratch data folder per test filled with the build's data files, and a
// message sink that collects the warnings instead of showing boxes.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/fonts/ProgramFonts.h"
#include "testsupport/temp_dir.h"

#include "kelvo/app/MainForm.h"

// Readable QStrings in gtest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kelvo::app::test {

namespace fs = std::filesystem;

inline const fs::path kBuildData = KELVO_DATA_DIR;

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "kelvo_gui_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() != nullptr) return;
  new QApplication(argc, argv);
  common::fonts::UseProgramFonts();
  // The tests close windows without an event loop to leave.
  QApplication::setQuitOnLastWindowClosed(false);
}

inline bool HaveBuildData(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!fs::is_regular_file(kBuildData / n)) return false;
  return true;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder for the test, removed afterwards.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
  }

  // Copies the build's data files of these names that exist.
  void CopyBuildData(std::initializer_list<const char*> names, const fs::path& into = {}) {
    for (const char* n : names) {
      std::error_code ec;
      fs::copy_file(kBuildData / n, (into.empty() ? dir : into) / n, fs::copy_options::overwrite_existing, ec);
    }
  }

  MessageSink Collector() {
    return [this](QWidget*, MessageKind, const QString& text) { messages << text; };
  }

  testsupport::TempDir temp{"kelvo_gui"};
  const fs::path dir = temp.path();
  QStringList messages;
};

}  // namespace kelvo::app::test
