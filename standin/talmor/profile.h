// The host's ini files, for the runner and the tests.
#pragma once

#include <optional>
#include <string>

#include "standin/talmor/control.h"

namespace talmor {

// The stored value of a key, or nullopt.
TALMOR_API std::optional<std::string> profileValue(const std::string& file, const std::string& section,
                                                   const std::string& key);
TALMOR_API void setProfileValue(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value);

}  // namespace talmor
