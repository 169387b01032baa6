// The plug-in's one way to "merdal.ini": the host's ProfileAccess, reached
// through a variable-argument wrapper that forwards the values as one list.
#pragma once

#include <cstdarg>

#include "host/host_api.h"

namespace merdal {

inline constexpr host::u16 kProfileRead = 1;
inline constexpr host::u16 kProfileWrite = 2;

namespace detail {
inline host::i16 profileAccessList(host::str file, host::u16 mode, host::str section, host::str key,
                                   host::str format, ...) {
  va_list values;
  va_start(values, format);
  host::i16 status;
  try {
    status = host::ProfileAccess(file, mode, section, key, format, values);
  } catch (...) {
    va_end(values);
    throw;
  }
  va_end(values);
  return status;
}
}  // namespace detail

// Addresses of variables for a read, values for a write, each converted as
// the host's variadic entries take them; the host's status, 0 when done.
template <class... Values>
inline host::i16 ProfileAccess(host::str file, host::u16 mode, host::str section, host::str key, host::str format,
                               const Values&... values) {
  static_assert(host::variadic::kPassable<Values...>, "only numbers and addresses go through \"...\"");
  return detail::profileAccessList(file, mode, section, key, format, host::variadic::passed(values)...);
}

}  // namespace merdal
