/*
 * Returns the project name and version from macros in pocket_version.h.
 */
#include "common/version.h"

#include "pocket_version.h"

namespace common {

std::string_view ProjectName() { return POCKET_PROJECT_NAME; }
std::string_view ProjectVersion() { return POCKET_PROJECT_VERSION; }

}  // namespace common
