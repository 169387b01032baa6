// printf-style formatting into a string of the whole result, for the host's
// services that take a format and values.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace talmor {

inline std::string vformat(const char* format, va_list values) {
  va_list again;
  va_copy(again, values);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, values);
  return out;
}

}  // namespace talmor
