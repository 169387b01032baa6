// printf-style formats checked against their values when the call compiles.
// A host service that takes a format (ShowMessageF, FilePrintf, ProfileAccess)
// takes it as a PrintFormat or ScanFormat of its values' types, made by a
// consteval constructor that reads the format: a conversion given a value of
// the wrong kind, a value too many or too few, a conversion the host does not
// read, or a text read without a width that fits its room is a build error
// that names the fault (the call of one of the functions in `fault` below).
// formatInto() is snprintf with the same check, for the plug-in's own texts.
//
// The format is a literal, a Mazovia literal ("..."_mz) or a constexpr pointer
// to one; a format made at run time does not compile. For example:
//
//   host::ShowMessageF("Błąd"_mz, "Błąd zapisu dokumentu %s!"_mz, host::kPlainMessageFlags, document.number);
//
//   constexpr const char* kFormat = "%s:%d"_mz;  // not `const char* const`
//   host::FilePrintf(file, kFormat, text, count);
//
// Kinds, after "..." has promoted a value:
//   %d %i %o %u %x %X %c   an integer of int's size (char and short count;
//                          bool and enumerations do not); with l long, ll
//                          long long
//   %f %F %e %E %g %G      a float or double
//   %s                     a text: a char array, a pointer to char, or a
//                          bounded copy that converts to const char*
//   %p                     a pointer
//   %%                     no value
// Read formats (ScanFormat) take %Ns, N at most the char array's size less
// one, and %d, an address of a 32-bit integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace format_check {

// Called only where a format is checked; a call makes the check, and with it
// the build, fail under the function's name.
namespace fault {
inline void textWantedForPercentS() {}
inline void integerOfTheConversionsSizeWanted() {}
inline void floatOrDoubleWantedForTheConversion() {}
inline void pointerWantedForPercentP() {}
inline void fewerValuesThanTheFormatTakes() {}
inline void moreValuesThanTheFormatTakes() {}
inline void conversionTheHostDoesNotHandle() {}
inline void formatEndsInsideAConversion() {}
inline void readTextWantsACharArray() {}
inline void readTextWantsAWidthThatFitsItsRoom() {}
inline void readIntegerWantsAnAddressOfA32BitInteger() {}
}  // namespace fault

// What a value is to a conversion.
enum class Kind { Integer, LongInteger, LongLongInteger, Floating, Text, Pointer, Other };

template <class T>
constexpr Kind printedKind() {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_array_v<V>) {
    return std::is_same_v<std::remove_cv_t<std::remove_extent_t<V>>, char> ? Kind::Text : Kind::Other;
  } else if constexpr (std::is_class_v<V>) {
    return std::is_convertible_v<const V&, const char*> ? Kind::Text : Kind::Other;
  } else if constexpr (std::is_same_v<V, bool>) {
    return Kind::Other;
  } else if constexpr (std::is_integral_v<V>) {
    using Promoted = decltype(+V{});
    if constexpr (std::is_same_v<Promoted, int> || std::is_same_v<Promoted, unsigned>) return Kind::Integer;
    if constexpr (std::is_same_v<Promoted, long> || std::is_same_v<Promoted, unsigned long>) return Kind::LongInteger;
    return Kind::LongLongInteger;
  } else if constexpr (std::is_same_v<V, float> || std::is_same_v<V, double>) {
    return Kind::Floating;
  } else if constexpr (std::is_pointer_v<V>) {
    return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<V>>, char> ? Kind::Text : Kind::Pointer;
  } else {
    return Kind::Other;
  }
}

// What a read conversion gets: a char array (its size), or an address of a
// 32-bit integer.
struct ReadTarget {
  std::size_t textRoom;  // 0: not a char array
  bool integer;
};

template <class T>
constexpr ReadTarget readTarget() {
  using V = std::remove_reference_t<T>;
  if constexpr (std::is_array_v<V> && std::is_same_v<std::remove_extent_t<V>, char>)
    return {std::extent_v<V>, false};
  else if constexpr (std::is_pointer_v<V>)
    return {0, std::is_same_v<std::remove_pointer_t<V>, std::int32_t>};
  else
    return {0, false};
}

namespace detail {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One conversion after its '%': flags, width, precision and length, with the
// place after it. `width` is -1 when none is written; `starWidth` and
// `starPrecision` each take an int value before the converted one.
struct Conversion {
  const char* next;
  int width;
  bool starWidth, starPrecision;
  int longs;  // 0, 1 for l, 2 for ll
  char letter;
};

consteval Conversion parseConversion(const char* p) {
  Conversion c{p, -1, false, false, 0, 0};
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
  if (*p == '*') {
    c.starWidth = true;
    ++p;
  } else if (isDigit(*p)) {
    c.width = 0;
    for (; isDigit(*p); ++p) c.width = c.width * 10 + (*p - '0');
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      c.starPrecision = true;
      ++p;
    } else {
      while (isDigit(*p)) ++p;
    }
  }
  if (*p == 'h') {
    ++p;
    if (*p == 'h') ++p;
  } else if (*p == 'l') {
    ++p;
    c.longs = 1;
    if (*p == 'l') {
      ++p;
      c.longs = 2;
    }
  }
  if (*p == 0) fault::formatEndsInsideAConversion();
  c.letter = *p;
  c.next = p + 1;
  return c;
}

constexpr bool isIntegerLetter(char c) {
  return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
}
constexpr bool isFloatingLetter(char c) { return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G'; }

// A value as snprintf's "..." takes it: a bounded copy as its text.
template <class T>
constexpr auto printedValue(const T& value) {
  if constexpr (std::is_class_v<T>)
    return static_cast<const char*>(value);
  else
    return value;
}

consteval void checkPrinted(const char* format, const Kind* kinds, std::size_t count) {
  std::size_t next = 0;
  const auto take = [&]() {
    if (next == count) fault::fewerValuesThanTheFormatTakes();
    return kinds[next++];
  };
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    const Conversion c = parseConversion(p);
    p = c.next;
    if (c.starWidth && take() != Kind::Integer) fault::integerOfTheConversionsSizeWanted();
    if (c.starPrecision && take() != Kind::Integer) fault::integerOfTheConversionsSizeWanted();
    const Kind kind = take();
    if (isIntegerLetter(c.letter)) {
      const Kind wanted = c.longs == 0 ? Kind::Integer : c.longs == 1 ? Kind::LongInteger : Kind::LongLongInteger;
      if (kind != wanted) fault::integerOfTheConversionsSizeWanted();
    } else if (isFloatingLetter(c.letter)) {
      if (c.longs != 0) fault::conversionTheHostDoesNotHandle();
      if (kind != Kind::Floating) fault::floatOrDoubleWantedForTheConversion();
    } else if (c.letter == 's') {
      if (c.longs != 0) fault::conversionTheHostDoesNotHandle();
      if (kind != Kind::Text) fault::textWantedForPercentS();
    } else if (c.letter == 'p') {
      if (kind != Kind::Pointer && kind != Kind::Text) fault::pointerWantedForPercentP();
    } else {
      fault::conversionTheHostDoesNotHandle();  // %n among them: it writes through its value
    }
  }
  if (next != count) fault::moreValuesThanTheFormatTakes();
}

consteval void checkRead(const char* format, const ReadTarget* targets, std::size_t count) {
  std::size_t next = 0;
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    const Conversion c = parseConversion(p);
    p = c.next;
    if (c.starWidth || c.starPrecision || c.longs != 0) fault::conversionTheHostDoesNotHandle();
    if (next == count) fault::fewerValuesThanTheFormatTakes();
    const ReadTarget target = targets[next++];
    if (c.letter == 's') {
      if (target.textRoom == 0) fault::readTextWantsACharArray();
      // The host writes at most `width` bytes and a zero.
      if (c.width < 1 || static_cast<std::size_t>(c.width) >= target.textRoom)
        fault::readTextWantsAWidthThatFitsItsRoom();
    } else if (c.letter == 'd') {
      if (!target.integer) fault::readIntegerWantsAnAddressOfA32BitInteger();
    } else {
      fault::conversionTheHostDoesNotHandle();
    }
  }
  if (next != count) fault::moreValuesThanTheFormatTakes();
}

}  // namespace detail

// A format to print Values with; checked where it is made.
template <class... Values>
class PrintFormat {
 public:
  consteval PrintFormat(const char* format) : text_(format) {
    constexpr Kind kinds[] = {printedKind<Values>()..., Kind::Other};
    detail::checkPrinted(format, kinds, sizeof...(Values));
  }
  constexpr const char* text() const { return text_; }

 private:
  const char* text_;
};

// A format to read into Targets with (char arrays, addresses of integers).
template <class... Targets>
class ScanFormat {
 public:
  consteval ScanFormat(const char* format) : text_(format) {
    constexpr ReadTarget targets[] = {readTarget<Targets>()..., ReadTarget{0, false}};
    detail::checkRead(format, targets, sizeof...(Targets));
  }
  constexpr const char* text() const { return text_; }

 private:
  const char* text_;
};

// The types as a call's parameters name them: the values decide the format's
// type, the format does not take part in deducing them.
template <class... Values>
using Printed = PrintFormat<std::type_identity_t<Values>...>;
template <class... Targets>
using Read = ScanFormat<std::type_identity_t<Targets>...>;

// snprintf with a checked format: for the plug-in's own Mazovia texts
// ("..."_mz), whose formats the compiler's own printf check cannot see.
template <class... Values>
int formatInto(char* out, std::size_t size, Printed<Values...> format, const Values&... values) {
  return std::snprintf(out, size, format.text(), detail::printedValue(values)...);
}

}  // namespace format_check
