/*
 * Picks the folder a tool keeps its data in and fills it from the installed default files.
 * ChooseDataFolder applies the order of choice: the --dir option first, then the current folder
 * when no defaults are installed, then XDG_DATA_HOME, then HOME/.local/share. FillDataFolder
 * copies in whatever default file or folder is absent and leaves existing ones as they are.
 * StartInDataFolder chains the two and turns their results into notes and at most one error
 * message.
 */
#include "common/data_folder.h"

#include <system_error>

#include "common/file_io.h"
#include "common/version.h"

namespace common {

namespace fs = std::filesystem;

namespace {

// An absolute path from the environment, else nullopt (the base directory
// rules ignore a relative one).
std::optional<fs::path> AbsoluteVariable(const Environment& env, const char* name) {
  const char* value = env(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status is used rather than status, so a dangling link still counts as present and is
  // not overwritten. An error reading the status counts as absent.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string Reason(const std::error_code& ec) { return ErrnoReason(ec.value()); }

}  // namespace

fs::path InstalledDefaults(const fs::path& executable, std::string_view program) {
  if (executable.empty()) return {};
  // The install prefix is two levels above the executable, so /opt/x/bin/tool gives
  // /opt/x/share/<project name>/<program>. An empty result means no such folder exists.
  const fs::path defaults =
      executable.parent_path().parent_path() / "share" / fs::path(ProjectName()) / fs::path(std::string(program));
  std::error_code ec;
  return fs::is_directory(defaults, ec) ? defaults : fs::path();
}

DataFolder ChooseDataFolder(std::string_view program, const std::optional<fs::path>& dirOption,
                            const fs::path& executable, const Environment& env) {
  // An explicit folder gets no defaults, so it is never filled.
  if (dirOption) return {*dirOption, {}, {}};
  const fs::path defaults = InstalledDefaults(executable, program);
  // Without installed defaults, the current folder is used and nothing is copied.
  if (defaults.empty()) return {".", {}, {}};
  const fs::path name{std::string(program)};
  if (const auto xdg = AbsoluteVariable(env, "XDG_DATA_HOME")) return {*xdg / name, defaults, {}};
  if (const auto home = AbsoluteVariable(env, "HOME")) return {*home / ".local" / "share" / name, defaults, {}};
  return {{}, {}, "no data folder: neither XDG_DATA_HOME nor HOME names an absolute folder (set one, or start with --dir DIR)"};
}

FillResult FillDataFolder(const fs::path& dir, const fs::path& defaults) {
  FillResult result;
  std::error_code ec;
  // This is measured before create_directories; after that call every folder would look as if it
  // already existed.
  result.created = !Exists(dir);
  fs::create_directories(dir, ec);
  // This is the only failure that clears ok, and it is then the single problem. StartInDataFolder
  // relies on that.
  if (ec || !fs::is_directory(dir, ec)) {
    result.ok = false;
    result.problems.push_back("cannot make the data folder " + dir.string() + ": " +
                              (ec ? Reason(ec) : std::string("not a folder")));
    return result;
  }
  // An unreadable defaults folder is recorded as a problem but does not clear ok, since the data
  // folder itself now exists.
  fs::recursive_directory_iterator it(defaults, ec), end;
  if (ec) {
    result.problems.push_back("cannot read the default files in " + defaults.string() + ": " + Reason(ec));
    return result;
  }
  // increment(ec) ends the walk on an error instead of throwing, and that error is reported after
  // the loop.
  for (; it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(defaults);
    const fs::path target = dir / relative;
    if (Exists(target)) {
      // The user's own: kept, and a folder of theirs is not descended into.
      if (it->is_directory(ec) && !fs::is_directory(fs::symlink_status(target, ec))) it.disable_recursion_pending();
      continue;
    }
    std::error_code copyError;
    if (it->is_directory(ec)) fs::create_directory(target, copyError);
    else fs::copy_file(it->path(), target, fs::copy_options::none, copyError);
    if (copyError) result.problems.push_back("cannot copy " + relative.string() + " into " + dir.string() + ": " + Reason(copyError));
    else if (!it->is_directory(ec)) result.copied.push_back(relative.string());
  }
  if (ec) result.problems.push_back("cannot read the default files in " + defaults.string() + ": " + Reason(ec));
  return result;
}

DataFolderStart StartInDataFolder(std::string_view program, const std::optional<fs::path>& dirOption,
                                  const fs::path& executable, const Environment& env) {
  const DataFolder folder = ChooseDataFolder(program, dirOption, executable, env);
  if (!folder.error.empty()) return {{}, {}, folder.error};
  DataFolderStart start{folder.dir, {}, {}};
  if (folder.defaults.empty()) return start;
  FillResult fill = FillDataFolder(folder.dir, folder.defaults);
  start.notes = std::move(fill.problems);
  if (!fill.ok) {
    // ok is false only when making the folder failed, and that failure was the last problem
    // pushed. So it becomes the error, and any earlier entries stay notes.
    start.error = start.notes.back() + " (set XDG_DATA_HOME, or start with --dir DIR)";
    start.notes.pop_back();
    return start;
  }
  // A new folder gets one note instead of a list of its files.
  if (fill.created) start.notes.push_back("created the data folder " + folder.dir.string() + " with the default files");
  else if (!fill.copied.empty()) start.notes.push_back("copied the missing default files into " + folder.dir.string());
  return start;
}

}  // namespace common
