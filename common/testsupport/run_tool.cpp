/*
 * Runs a built tool through the shell with popen, reading its standard output from the pipe and
 * its standard error from a temporary file, then reports the exit status.
 */
#include "testsupport/run_tool.h"

#include <cstdio>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/temp_dir.h"

namespace testsupport {

std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  // Wraps the argument in single quotes and turns each quote into '\'' (close, escaped quote,
  // reopen), so it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolResult RunToolIn(const std::string& binDir, const std::string& tool, const std::vector<std::string>& args) {
  // The process id and a running serial keep each call's stderr file distinct.
  static int serial = 0;
  const std::filesystem::path errFile =
      std::filesystem::temp_directory_path() /
      ("pocket_tool_err_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
  std::string command = ShellQuote(binDir + "/" + tool);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>" + ShellQuote(errFile.string());
  ToolResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The file is read after pclose, when the tool has ended and the shell has finished writing it.
  result.err = ReadText(errFile);
  std::filesystem::remove(errFile);
  return result;
}

}  // namespace testsupport
