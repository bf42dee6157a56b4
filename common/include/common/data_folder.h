// Where a desktop program keeps its files (ROM images, skins, settings, the
// saved machine), chosen the same way by every program:
//
//  - "--dir DIR" on the command line: DIR, as it is.
//  - Run from the build (./run starts it inside data/PROGRAM of the
//    checkout): the current folder, as it is.
//  - Installed (the folder of installed defaults, share/PROJECT/PROGRAM
//    beside the executable's bin/, exists): the per-user data folder
//    $XDG_DATA_HOME/PROGRAM, or $HOME/.local/share/PROGRAM when
//    XDG_DATA_HOME is unset or not an absolute path. It is created on the
//    first start and receives every default file it lacks; a file that is
//    there (the user's own ROM image, settings or saved machine) is never
//    replaced.
//
// No Qt: the choice is plain paths and the environment.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct DataFolder {
  std::filesystem::path dir;       // the folder to use; empty when there is none
  std::filesystem::path defaults;  // installed defaults to fill it from; empty when none are used
  std::string error;               // why there is no folder
};

// getenv's shape: a variable's value, or nullptr when unset.
using Environment = std::function<const char*(const char*)>;

// <executable's folder>/../share/PROJECT/PROGRAM when that is a folder
// (the program is installed), else empty.
std::filesystem::path InstalledDefaults(const std::filesystem::path& executable, std::string_view program);

// The choice above, without touching the disk beyond looking for the
// installed defaults.
DataFolder ChooseDataFolder(std::string_view program, const std::optional<std::filesystem::path>& dirOption,
                            const std::filesystem::path& executable, const Environment& env);

struct FillResult {
  bool created = false;               // the folder did not exist before
  std::vector<std::string> copied;    // files copied from the defaults (relative paths)
  std::vector<std::string> problems;  // one line per file or folder that could not be made
  bool ok = true;                     // false when the folder itself could not be made
};

// Creates dir (with its parents) and copies every file under defaults that
// dir does not have yet, subfolders included. Anything of the name already
// there (a file, a folder, a link, even one that leads nowhere) is left as
// it is.
FillResult FillDataFolder(const std::filesystem::path& dir, const std::filesystem::path& defaults);

// What a program's start does: chooses the folder and, for an installed
// program, creates and fills it. Notes to show ("created ..."), and the
// error that ends the start (exit status 2) when there is no usable folder.
struct DataFolderStart {
  std::filesystem::path dir;
  std::vector<std::string> notes;
  std::string error;
};
DataFolderStart StartInDataFolder(std::string_view program, const std::optional<std::filesystem::path>& dirOption,
                                  const std::filesystem::path& executable, const Environment& env);

}  // namespace common
