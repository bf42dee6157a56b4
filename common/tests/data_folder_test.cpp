/*
 * Tests how the data folder is chosen and filled. ChooseDataFolder picks among --dir, a
 * non-installed executable, XDG_DATA_HOME and HOME. StartInDataFolder creates the folder from the
 * installed defaults on first use and later only adds files that are missing. The tests also cover
 * folders that cannot be made and defaults that cannot be copied. The environment is a lookup
 * built from a map, so no real variables are read.
 */
#include "common/data_folder.h"

#include "common/version.h"
#include "testsupport/temp_dir.h"
#include <gtest/gtest.h>

#include <map>
#include <string>


using namespace common;
namespace fs = std::filesystem;

namespace {

// A layout as installed: PREFIX/bin/tool and PREFIX/share/PROJECT/tool.
class DataFolderTest : public ::testing::Test {
 protected:
  testsupport::TempDir temp{"pocket_data_folder"};
  const fs::path prefix = temp / "prefix";
  const fs::path exe = prefix / "bin" / "tool";
  // The defaults folder comes from the executable: two levels up, then share, the project name and
  // the tool name.
  const fs::path defaults = prefix / "share" / fs::path(ProjectName()) / "tool";

  // Writes an empty executable and three defaults, one of them in a subfolder, so copying covers
  // nested files.
  void Install() {
    fs::create_directories(defaults / "skins");
    fs::create_directories(exe.parent_path());
    testsupport::WriteText(exe, "");
    testsupport::WriteText(defaults / "rom.bin", "demo rom");
    testsupport::WriteText(defaults / "tool.ini", "defaults");
    testsupport::WriteText(defaults / "skins" / "face.bmp", "face");
  }
};

// Looks names up in a private copy of vars, and an unset name gives nullptr. The returned pointers
// stay valid as long as the returned function lives.
Environment Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

}  // namespace

TEST_F(DataFolderTest, ChoiceFollowsDirOptionBuildAndEnvironment) {
  Install();
  // With no share folder beside its bin, the executable is treated as not installed and the
  // current folder is used.
  const fs::path buildExe = temp / "build" / "bin" / "tool";  // no share/ beside it
  struct Case {
    const char* what;
    std::optional<fs::path> dirOption;
    fs::path executable;
    std::map<std::string, std::string> env;
    fs::path dir;  // empty: an error
    bool usesDefaults;
  };
  // The cases show the order: --dir first, then the current folder for a non-installed or unknown
  // executable, then an absolute non-empty XDG_DATA_HOME, then HOME/.local/share. Relative or
  // empty values are skipped, and nothing usable gives an error with an empty dir.
  const Case cases[] = {
      {"--dir wins, installed or not", fs::path("/some/dir"), exe, {{"HOME", "/home/u"}}, "/some/dir", false},
      {"from the build: current folder", std::nullopt, buildExe, {{"HOME", "/home/u"}}, ".", false},
      {"unknown executable: current folder", std::nullopt, fs::path(), {{"HOME", "/home/u"}}, ".", false},
      {"XDG_DATA_HOME first", std::nullopt, exe, {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/tool", true},
      {"HOME without XDG_DATA_HOME", std::nullopt, exe, {{"HOME", "/home/u"}}, "/home/u/.local/share/tool", true},
      {"relative XDG_DATA_HOME is ignored", std::nullopt, exe, {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/tool", true},
      {"empty XDG_DATA_HOME is ignored", std::nullopt, exe, {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/tool", true},
      {"neither set", std::nullopt, exe, {}, "", false},
      {"only relative ones", std::nullopt, exe, {{"XDG_DATA_HOME", "a"}, {"HOME", "b"}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFolder f = ChooseDataFolder("tool", c.dirOption, c.executable, Env(c.env));
    EXPECT_EQ(f.dir, c.dir);
    EXPECT_EQ(f.error.empty(), !c.dir.empty());
    // defaults is set only when a per-user folder was chosen.
    EXPECT_EQ(f.defaults, c.usesDefaults ? exe.parent_path().parent_path() / "share" / fs::path(ProjectName()) / "tool" : fs::path());
  }
}

TEST_F(DataFolderTest, FirstStartCreatesAndFillsLaterStartsKeepTheUsersFiles) {
  Install();
  const auto env = Env({{"XDG_DATA_HOME", (temp / "xdg").string()}});
  const fs::path dir = temp / "xdg" / "tool";

  // The first start creates the folder under XDG_DATA_HOME, copies every default and leaves
  // exactly one note.
  DataFolderStart first = StartInDataFolder("tool", std::nullopt, exe, env);
  ASSERT_TRUE(first.error.empty()) << first.error;
  EXPECT_EQ(first.dir, dir);
  ASSERT_EQ(first.notes.size(), 1u);
  EXPECT_NE(first.notes[0].find("created the data folder"), std::string::npos);
  EXPECT_EQ(testsupport::ReadText(dir / "rom.bin"), "demo rom");
  EXPECT_EQ(testsupport::ReadText(dir / "skins" / "face.bmp"), "face");

  // The user's ROM, a deleted settings file and a link that leads nowhere.
  testsupport::WriteText(dir / "rom.bin", "my own rom");
  fs::remove(dir / "tool.ini");
  fs::remove(dir / "skins" / "face.bmp");
  // A dangling link where a default belongs must be left in place and never followed, so its
  // target is never created.
  fs::create_symlink(temp / "nowhere", dir / "skins" / "face.bmp");

  DataFolderStart second = StartInDataFolder("tool", std::nullopt, exe, env);
  ASSERT_TRUE(second.error.empty());
  EXPECT_EQ(testsupport::ReadText(dir / "rom.bin"), "my own rom");
  // The user's ROM is kept, while the deleted settings file comes back from the defaults.
  EXPECT_EQ(testsupport::ReadText(dir / "tool.ini"), "defaults");
  EXPECT_TRUE(fs::is_symlink(dir / "skins" / "face.bmp"));
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
  ASSERT_EQ(second.notes.size(), 1u);
  EXPECT_NE(second.notes[0].find("copied the missing default files"), std::string::npos);

  // Nothing missing: nothing to say.
  EXPECT_TRUE(StartInDataFolder("tool", std::nullopt, exe, env).notes.empty());
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsAnErrorNotACrash) {
  Install();
  // XDG_DATA_HOME names a regular file, so the folder beneath it cannot be created.
  testsupport::WriteText(temp / "file", "");  // a file where a folder is needed
  const DataFolderStart start =
      StartInDataFolder("tool", std::nullopt, exe, Env({{"XDG_DATA_HOME", (temp / "file").string()}}));
  EXPECT_NE(start.error.find("cannot make the data folder"), std::string::npos) << start.error;

  const DataFolderStart none = StartInDataFolder("tool", std::nullopt, exe, Env({}));
  EXPECT_NE(none.error.find("neither XDG_DATA_HOME nor HOME"), std::string::npos);
}

TEST_F(DataFolderTest, ADefaultThatCannotBeReadIsReportedAndTheRestCopied) {
  Install();
  // A broken link among the defaults is reported as one problem, yet fill.ok stays true and the
  // other files are still copied.
  fs::create_symlink(temp / "nowhere", defaults / "broken.bin");
  const FillResult fill = FillDataFolder(temp / "data", defaults);
  EXPECT_TRUE(fill.ok);
  ASSERT_EQ(fill.problems.size(), 1u);
  EXPECT_NE(fill.problems[0].find("cannot copy broken.bin"), std::string::npos) << fill.problems[0];
  EXPECT_EQ(testsupport::ReadText(temp / "data" / "rom.bin"), "demo rom");
  EXPECT_EQ(testsupport::ReadText(temp / "data" / "skins" / "face.bmp"), "face");
}
