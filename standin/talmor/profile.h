// The host's ini files, for the runner and the tests.
#pragma once

#include <optional>
#include <string>

#include "standin/talmor/control.h"

namespace talmor {

// The stored value of a key, or nullopt.
TALMOR_API std::optional<std::string> profileValue(const std::string& file, const std::string& section,
                                                   const std::string& key);
// Stores the value; false, with the reason in `error` when given, when the
// file cannot be written (read-only, or not a regular file).
TALMOR_API bool setProfileValue(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value, std::string* error = nullptr);

}  // namespace talmor
