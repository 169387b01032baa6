// UTF-8 out of the project's texts: a character of the Basic Multilingual
// Plane (every character the host's code pages hold) appended as its bytes,
// and a UTF-8 text as a JSON string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// The characters of a UTF-8 text: its bytes but the continuation bytes (every
// character shown here takes one cell).
inline std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A byte below 0x20 as the JSON escape \u00XX.
inline void appendJsonEscape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// A UTF-8 text as a JSON string: quotes and backslashes escaped, control
// bytes as \u00XX.
inline void appendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      appendJsonEscape(out, b);
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace utf8
