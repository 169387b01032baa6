// What the plug-in learns about its process at attach; lives as long as the
// library.
#pragma once

#include "platform/platform.h"

namespace merdal {

inline constexpr std::size_t kModulePathSize = 300;

// Full path of the plug-in's own file; empty when fetching it failed.
const char* ownModulePath();

}  // namespace merdal
