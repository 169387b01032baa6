// Mazovia, the host's display code page: the Polish letters and the two list
// marks above ASCII. Texts are written readably in UTF-8 in the source and
// turned into Mazovia bytes at compile time ("Błąd"_mz); the stand-in and the
// tests turn Mazovia back into UTF-8 to show it, and into Windows-1250 where
// the host converts for the platform's message box.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace mazovia {

struct Letter {
  char32_t code;
  unsigned char mazovia;
  unsigned char cp1250;  // 0 where Windows-1250 has no use for it here
};

inline constexpr std::array<Letter, 20> kLetters{{
    {U'ą', 0x86, 0xB9}, {U'ć', 0x8D, 0xE6}, {U'ę', 0x91, 0xEA}, {U'ł', 0x92, 0xB3}, {U'ń', 0xA4, 0xF1},
    {U'ó', 0xA2, 0xF3}, {U'ś', 0x9E, 0x9C}, {U'ź', 0xA6, 0x9F}, {U'ż', 0xA7, 0xBF}, {U'Ą', 0x8F, 0xA5},
    {U'Ć', 0x95, 0xC6}, {U'Ę', 0x90, 0xCA}, {U'Ł', 0x9C, 0xA3}, {U'Ń', 0xA5, 0xD1}, {U'Ó', 0xA3, 0xD3},
    {U'Ś', 0x98, 0x8C}, {U'Ź', 0xA0, 0x8F}, {U'Ż', 0xA1, 0xAF}, {U'«', 0xAE, 0xAB}, {U'»', 0xAF, 0xBB},
}};

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for bytes that
// do not form a sequence, so callers can reject them.
constexpr char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i++]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

// Mazovia byte of a code point, or -1 when the code page has none here.
constexpr int fromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (const auto& l : kLetters)
    if (l.code == c) return l.mazovia;
  return -1;
}

constexpr std::size_t encodedLength(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) decodeUtf8(utf8, i);
  return n;
}

// Compile-time literal: the UTF-8 source bytes, held as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

template <Utf8Literal S>
struct Encoded {
  static constexpr std::size_t size = encodedLength(S.view());
  static constexpr std::array<char, size + 1> make() {
    std::array<char, size + 1> out{};
    std::size_t o = 0;
    const auto v = S.view();
    for (std::size_t i = 0; i < v.size();) {
      const int b = fromCodePoint(decodeUtf8(v, i));
      if (b < 0) throw "character outside the Mazovia repertoire";  // compile error
      out[o++] = static_cast<char>(b);
    }
    return out;
  }
  static constexpr std::array<char, size + 1> value = make();
};

// Runtime conversions, for the stand-in host and the tests.

// Mazovia bytes to UTF-8. Bytes outside the repertoire above 0x7F are shown as
// "\xNN" so nothing is lost or silently merged.
inline std::string toUtf8(std::string_view mz) {
  std::string out;
  for (unsigned char b : mz) {
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    char32_t c = 0;
    for (const auto& l : kLetters)
      if (l.mazovia == b) c = l.code;
    if (c == 0) {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      utf8::append(out, c);
    }
  }
  return out;
}

// UTF-8 to Mazovia; false when a character has no Mazovia byte or the UTF-8 is
// malformed.
inline bool fromUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const int b = fromCodePoint(decodeUtf8(utf8, i));
    if (b < 0) return false;
    out += static_cast<char>(b);
  }
  return true;
}

// Mazovia byte to Windows-1250; bytes outside the repertoire pass unchanged.
constexpr unsigned char toCp1250(unsigned char b) {
  if (b < 0x80) return b;
  for (const auto& l : kLetters)
    if (l.mazovia == b) return l.cp1250;
  return b;
}

}  // namespace mazovia

// "Zażółć"_mz: the Mazovia bytes of a UTF-8 literal, zero-ended, static storage.
template <mazovia::Utf8Literal S>
constexpr const char* operator""_mz() {
  return mazovia::Encoded<S>::value.data();
}
