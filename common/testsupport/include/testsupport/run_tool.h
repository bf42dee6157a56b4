// Runs one of the built command-line tools as a user would and captures
// what it prints and its exit status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ToolResult {
  int status = -1;  // exit status; -1 when the tool did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Each argument is passed as it is (quoted for the shell).
std::string ShellQuote(const std::string& arg);

// tool is the name of an executable in the build's bin folder (binDir).
ToolResult RunToolIn(const std::string& binDir, const std::string& tool, const std::vector<std::string>& args);

#ifdef POCKET_BIN_DIR
inline ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args) {
  return RunToolIn(POCKET_BIN_DIR, tool, args);
}
#endif

}  // namespace testsupport
