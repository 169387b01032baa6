// Compile-time assembly of the host's packed dialog templates. Every record is
// put together from its fields and every length in it is counted from its
// parts, so a text or a control can change without a size being retyped.
//
// Record layouts (little-endian words, no alignment gaps):
//   block    u32 total length, dialog records
//   dialog   u16 body length, u16 control count, 20-byte header (marker in
//            the type word), title, control records
//   control  20-byte header, text                                    (n + 21)
//   input    u16 type 5, u16 header length 38, 20-byte header,
//            18-byte InputFieldSpec, text                            (n + 43)
//   header   u16 type, id, flags, key, x, y, width, height; u32 extra
// Texts are Mazovia bytes ended by one zero byte.
//
// The words are written byte by byte with shifts: that is both independent of
// the compiling machine and usable in constant expressions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "support/mazovia.h"

namespace resources::dialog_builder {

template <std::size_t N>
using Bytes = std::array<unsigned char, N>;

// Control types of the host's dialog engine.
enum class ControlType : std::uint16_t {
  Button = 0,
  Label = 3,
  StaticText = 4,
  InputField = 5,
  List = 6,
  Frame = 7,
};

inline constexpr std::uint16_t kNoId = 0xFFFF;
// Stands in a dialog record's header where a control has its type.
inline constexpr std::uint16_t kDialogMarker = 0xFFFF;

// Position and size in character cells; a control's x and y count from the
// top-left corner of its dialog.
struct Box {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

// The fields of the 20-byte header that dialogs and controls share, without
// its type word. Members are in the order that reads best in designated
// initialisers, not in the record's order.
struct Header {
  std::uint16_t id = kNoId;
  Box box{};
  std::uint16_t flags = 0;
  std::uint16_t key = 0;  // host key code that works the control, 0 = none
  std::uint32_t extra = 0;
};

// How an input field edits its value. The field's value takes maxLength + 1
// bytes of the dialog's data block.
struct InputFieldSpec {
  std::uint16_t maxLength = 0;
  std::uint16_t options = 0;
  std::uint16_t kind = 0;  // kDateKind or kTextKind
  std::uint16_t secondLength = 0;
  std::uint16_t lastWord = 0;
};
inline constexpr std::uint16_t kTextKind = 0;
inline constexpr std::uint16_t kDateKind = 2;  // a date in the host's date text form

// A UTF-8 literal as zero-ended Mazovia bytes whose length is part of the type:
// mz<"Podaj dane wejściowe">.
template <mazovia::Utf8Literal S>
inline constexpr const auto& mz = mazovia::Encoded<S>::value;

inline constexpr std::array<char, 1> kNoText{};

namespace detail {

template <std::size_t... N>
constexpr Bytes<(N + ... + 0)> join(const Bytes<N>&... parts) {
  Bytes<(N + ... + 0)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

constexpr Bytes<2> word(std::uint16_t v) {
  return {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
}

constexpr Bytes<4> dword(std::uint32_t v) {
  return join(word(static_cast<std::uint16_t>(v & 0xFFFF)), word(static_cast<std::uint16_t>(v >> 16)));
}

constexpr Bytes<20> header(std::uint16_t type, const Header& h) {
  return join(word(type), word(h.id), word(h.flags), word(h.key), word(h.box.x), word(h.box.y), word(h.box.width),
              word(h.box.height), dword(h.extra));
}

// The zero-ended text as record bytes. A zero before its end would end the
// text early for the host and shift every record behind it.
template <std::size_t N>
constexpr Bytes<N> text(const std::array<char, N>& t) {
  Bytes<N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if ((t[i] == 0) != (i == N - 1)) throw "a template text holds a zero byte before its end";
    out[i] = static_cast<unsigned char>(t[i]);
  }
  return out;
}

template <std::size_t T>
constexpr auto control(ControlType type, const Header& h, const std::array<char, T>& t) {
  return join(header(static_cast<std::uint16_t>(type), h), text(t));
}

}  // namespace detail

// Caption with its key name between 0x05 and 0x01.
template <std::size_t T>
constexpr auto button(const Header& h, const std::array<char, T>& caption) {
  return detail::control(ControlType::Button, h, caption);
}

// Caption with its key name between 0x02 and 0x01.
template <std::size_t T>
constexpr auto label(const Header& h, const std::array<char, T>& caption) {
  return detail::control(ControlType::Label, h, caption);
}

template <std::size_t T>
constexpr auto staticText(const Header& h, const std::array<char, T>& shown) {
  return detail::control(ControlType::StaticText, h, shown);
}

constexpr auto list(const Header& h) { return detail::control(ControlType::List, h, kNoText); }

constexpr auto frame(const Header& h) { return detail::control(ControlType::Frame, h, kNoText); }

// An input field: its header length counts the repeated header and the
// InputFieldSpec, the bytes between the length word and the (empty) text.
constexpr auto inputField(const Header& h, const InputFieldSpec& s) {
  using detail::word;
  constexpr auto type = static_cast<std::uint16_t>(ControlType::InputField);
  const auto head = detail::header(type, h);
  // Eight leading bytes, zero in every field of the block, then the words.
  const auto editing = detail::join(Bytes<8>{}, word(s.maxLength), word(s.options), word(s.kind), word(s.secondLength),
                                    word(s.lastWord));
  constexpr auto headerLength = std::tuple_size_v<decltype(head)> + std::tuple_size_v<decltype(editing)>;
  return detail::join(word(type), word(static_cast<std::uint16_t>(headerLength)), head, editing, detail::text(kNoText));
}

// A dialog record: the body length counts everything behind the two leading
// words, the control count is the number of controls given.
template <std::size_t T, std::size_t... C>
constexpr auto dialog(const Header& h, const std::array<char, T>& title, const Bytes<C>&... controls) {
  constexpr std::size_t bodyLength = 20 + T + (C + ... + 0);
  static_assert(bodyLength <= 0xFFFF && sizeof...(C) <= 0xFFFF, "a dialog record's lengths are 16-bit");
  return detail::join(detail::word(static_cast<std::uint16_t>(bodyLength)),
                      detail::word(static_cast<std::uint16_t>(sizeof...(C))), detail::header(kDialogMarker, h),
                      detail::text(title), controls...);
}

// The whole block: its leading word counts the dialog records behind it.
template <std::size_t... D>
constexpr auto block(const Bytes<D>&... dialogs) {
  constexpr std::size_t total = (D + ... + 0);
  return detail::join(detail::dword(static_cast<std::uint32_t>(total)), dialogs...);
}

}  // namespace resources::dialog_builder
