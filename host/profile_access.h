// The plug-in's one way to "merdal.ini": the host's ProfileAccess, reached
// through a variable-argument wrapper that forwards the values as one list.
#pragma once

#include <cstdarg>

#include "host/host_api.h"
#include "host/host_values.h"

namespace host {

namespace detail {
inline i16 profileAccessList(str file, u16 mode, str section, str key, str format, ...) {
  va_list values;
  va_start(values, format);
  i16 status;
  try {
    status = ProfileAccess(file, mode, section, key, format, values);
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
inline i16 accessProfile(str file, u16 mode, str section, str key, str format, const Values&... values) {
  static_assert(variadic::kPassable<Values...>, "only numbers and addresses go through \"...\"");
  return detail::profileAccessList(file, mode, section, key, format, variadic::passed(values)...);
}

}  // namespace host
