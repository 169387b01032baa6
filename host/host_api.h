// The host's services as the plug-in calls them: one typed function per entry
// of the host interface, each going through the entry's lazily bound slot.
#pragma once

#include <type_traits>
#include <utility>

#include "host/import_table.h"
#include "host/talmor_entry_macros.h"
#include "host/host_values.h"
#include "support/format_check.h"
#include "support/messages.h"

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

// Entries the plug-in calls only through a typed call below have their
// plain wrapper in `unchecked`; every other wrapper is in host itself.
// ShowMessage is one: a message is shown by its name (show()), so a caption,
// a text and flags cannot be paired by hand.
#define TALMOR_UNCHECKED_ShowMessage ~, namespace unchecked
#define TALMOR_SECOND_OF(a, b, ...) b
#define TALMOR_SECOND(...) TALMOR_SECOND_OF(__VA_ARGS__)
#define TALMOR_WRAPPER_SPACE(name) TALMOR_SECOND(TALMOR_UNCHECKED_##name, inline namespace entries, ~)
#define TALMOR_CALL_STDCALL(name, result, params, args)       \
  TALMOR_WRAPPER_SPACE(name) {                                \
    inline result name params {                               \
      using Fn = result(MERDAL_STDCALL*) params;              \
      return reinterpret_cast<Fn>(callable(Slot::name)) args; \
    }                                                         \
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
// (support/format_check.h says what each conversion takes).
template <class... Values>
inline i32 FilePrintf(void* file, format_check::Printed<Values...> format, const Values&... values) {
  return unchecked::FilePrintf(file, format.text(), values...);
}

static_assert(messages::kErrorBox.flags == kPlainMessageFlags && messages::kOutcomeBox.flags == kPlainMessageFlags &&
              messages::kStopBox.flags == kStopMessageFlags);

// A message of support/messages.h as a call shows it: its box's caption and
// flags, and its text as the format of the values, checked as the call
// compiles. A message of another kind of box does not compile here.
template <class... Values>
class ShownMessage {
 public:
  consteval ShownMessage(const messages::Message& message)
      : caption_(message.box.caption), text_(message.text), flags_(message.box.flags) {
    if (!message.box.hostMessage) notShownThroughTheHostsMessageServices();
    format_check::Printed<Values...>{message.text};
  }
  constexpr str caption() const { return caption_; }
  constexpr str text() const { return text_; }
  constexpr u16 flags() const { return flags_; }

 private:
  static void notShownThroughTheHostsMessageServices() {}
  str caption_;
  str text_;
  u16 flags_;
};

// Shows a message by its name, in its box: through ShowMessage when it takes
// no value, else through ShowMessageF with the values:
//   show(messages::kSaved);
//   show(messages::kInvalidAmount, document.number);
template <class... Values>
inline i16 show(ShownMessage<std::type_identity_t<Values>...> message, const Values&... values) {
  if constexpr (sizeof...(Values) == 0)
    return unchecked::ShowMessage(message.caption(), message.text(), message.flags());
  else
    return unchecked::ShowMessageF(message.caption(), message.text(), message.flags(), values...);
}

// A text made from `message` and the messages after it in the list (the
// record size report), shown in `message`'s box through ShowMessage.
inline i16 showComposed(const messages::Message& message, str text) {
  return unchecked::ShowMessage(message.box.caption, text, message.box.flags);
}

}  // namespace host

// The one load-time import (ordinal 30005 of TALMOR). Imported directly, so its
// address is the host's function itself.
#if defined(_WIN32)
extern "C" __declspec(dllimport) void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#else
extern "C" void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#endif
