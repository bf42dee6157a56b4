// pellum-disk: the drive's disk images from the PC's side (see DiskTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "pellumsrv/cli/DiskTool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return pellum::DiskToolMain(args, std::cout, std::cerr);
}
