// The project's name ("pocket") and its one version, kept in the top
// CMakeLists.txt (project(... VERSION ...)) and generated into the build.
#pragma once

#include <string_view>

namespace common {

std::string_view ProjectName();
std::string_view ProjectVersion();

}  // namespace common
