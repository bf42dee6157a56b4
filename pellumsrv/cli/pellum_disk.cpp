// pellum-disk: the drive's disk images from the PC's side (see DiskTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "common/cli.h"
#include "pellumsrv/cli/DiskTool.h"

int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("pellum-disk", argc, argv)) return 0;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return pellum::DiskToolMain(args, std::cout, std::cerr);
}
