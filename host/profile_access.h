// The plug-in's one way to "merdal.ini": the host's ProfileAccess, reached
// through a variable-argument wrapper that forwards the values as one list.
#pragma once

#include <cstdarg>

#include "host/host_api.h"
#include "host/host_values.h"
#include "support/format_check.h"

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

// A read into char arrays (%Ns, N at most the array's size less one) and
// addresses of 32-bit integers (%d); a write of values as printf takes them.
// Each format is checked against its values as the call compiles. The host's
// status, 0 when done.
template <class... Targets>
inline i16 readProfile(str file, str section, str key, format_check::Read<Targets...> format, Targets&&... targets) {
  static_assert(variadic::kPassable<Targets...>, "only numbers and addresses go through \"...\"");
  return detail::profileAccessList(file, kProfileRead, section, key, format.text(), variadic::passed(targets)...);
}

template <class... Values>
inline i16 writeProfile(str file, str section, str key, format_check::Printed<Values...> format,
                        const Values&... values) {
  static_assert(variadic::kPassable<Values...>, "only numbers and addresses go through \"...\"");
  return detail::profileAccessList(file, kProfileWrite, section, key, format.text(), variadic::passed(values)...);
}

}  // namespace host
