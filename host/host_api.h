// The host's services as the plug-in calls them: one typed function per entry
// of the host interface, each going through the entry's lazily bound slot.
#pragma once

#include <type_traits>
#include <utility>

#include "host/import_table.h"
#include "host/talmor_entry_macros.h"
#include "support/format_check.h"

namespace host {

// What an entry with "..." receives for each value: a text held in an array
// or a bounded copy as its address, an integer narrower than int and a float
// promoted as "..." passes them, anything else as it is. Only numbers and
// addresses may remain: a structure would be copied onto the stack whole.
namespace variadic {
template <class T>
constexpr auto passed(const T& value) {
  if constexpr (std::is_array_v<T>)
    return static_cast<const std::remove_extent_t<T>*>(value);
  else if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, const char*>)
    return static_cast<const char*>(value);
  else if constexpr (std::is_integral_v<T>)
    return +value;
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<double>(value);
  else
    return value;
}

template <class T>
using Passed = decltype(passed(std::declval<const std::remove_cvref_t<T>&>()));

template <class... Values>
inline constexpr bool kPassable = (... && (std::is_arithmetic_v<Passed<Values>> || std::is_pointer_v<Passed<Values>>));

// What the conversions give, checked here once.
struct BoundedText {
  char bytes[4];
  operator const char*() const { return bytes; }
};
struct Record {
  int a, b;
};
static_assert(std::is_same_v<Passed<char[9]>, const char*> && std::is_same_v<Passed<BoundedText>, const char*>);
static_assert(std::is_same_v<Passed<i16>, int> && std::is_same_v<Passed<u16>, int> &&
              std::is_same_v<Passed<char>, int>);
static_assert(std::is_same_v<Passed<float>, double> && std::is_same_v<Passed<i16*>, i16*>);
static_assert(kPassable<> && kPassable<i32, f64, void*, BoundedText> && !kPassable<i32, Record>);
}  // namespace variadic

#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_CALL_##kind(name, result, params, args)

#define TALMOR_CALL_STDCALL(name, result, params, args)     \
  inline result name params {                               \
    using Fn = result(MERDAL_STDCALL*) params;              \
    return reinterpret_cast<Fn>(callable(Slot::name)) args; \
  }
#define TALMOR_CALL_CDECL(name, result, params, args)       \
  inline result name params {                               \
    using Fn = result(MERDAL_CDECL*) params;                \
    return reinterpret_cast<Fn>(callable(Slot::name)) args; \
  }
#define TALMOR_CALL_THISCALL(name, result, params, args)    \
  inline result name params {                               \
    using Fn = result(MERDAL_THISCALL*) params;             \
    return reinterpret_cast<Fn>(callable(Slot::name)) args; \
  }
// Variadic entries take each value as variadic::passed converts it; the
// format decides how the host reads them, as with printf. An entry with a
// format is called through a typed call below that checks the format against
// the values as the call compiles; the others take their values as they are.
// A new variadic entry fails to compile until it is named here.
#define TALMOR_CALL_VARIADIC(name, result, params, args) TALMOR_VARIADIC_##name(name, result, params, args)
#define TALMOR_VARIADIC_RunDialog TALMOR_CALL_VALUES
#define TALMOR_VARIADIC_RunBuiltinDialog TALMOR_CALL_VALUES
#define TALMOR_VARIADIC_ShowMessageF TALMOR_CALL_FORMATTED
#define TALMOR_VARIADIC_FilePrintf TALMOR_CALL_FORMATTED
#define TALMOR_CALL_VALUES(name, result, params, args)                                                  \
  template <class... Values>                                                                            \
  inline result name(TALMOR_STRIP(params), const Values&... values) {                                   \
    static_assert(variadic::kPassable<Values...>, "only numbers and addresses go through \"...\"");     \
    using Fn = result(MERDAL_CDECL*)(TALMOR_STRIP(params), ...);                                        \
    return reinterpret_cast<Fn>(callable(Slot::name))(TALMOR_STRIP(args), variadic::passed(values)...); \
  }
#define TALMOR_CALL_FORMATTED(name, result, params, args) \
  namespace unchecked {                                   \
  TALMOR_CALL_VALUES(name, result, params, args)          \
  }
// Host operations of WDialogBase's table are only handed to the host.
#define TALMOR_CALL_HOSTSLOT(name, result, params, args)
#define TALMOR_CALL_LOADTIME(name, result, params, args)

#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY

// The entries with a format, each format checked against the values passed
// (support/format_check.h says what each conversion takes):
//   ShowMessageF("Błąd"_mz, "Błąd zapisu dokumentu %s!"_mz, kPlainMessageFlags, document.number);
template <class... Values>
inline i16 ShowMessageF(str caption, format_check::Printed<Values...> format, u16 flags, const Values&... values) {
  return unchecked::ShowMessageF(caption, format.text(), flags, values...);
}
template <class... Values>
inline i32 FilePrintf(void* file, format_check::Printed<Values...> format, const Values&... values) {
  return unchecked::FilePrintf(file, format.text(), values...);
}

}  // namespace host

// The one load-time import (ordinal 30005 of TALMOR). Imported directly, so its
// address is the host's function itself.
#if defined(_WIN32)
extern "C" __declspec(dllimport) void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#else
extern "C" void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#endif
