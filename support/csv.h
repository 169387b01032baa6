// A CSV cell as RFC 4180 writes it, the one quoting of every CSV the project
// writes: a text with a comma, a quote or a line break in quotes, each quote
// doubled; any other text as it is.
#pragma once

#include <string>
#include <string_view>

namespace csv {

inline void appendCell(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

inline std::string cell(std::string_view text) {
  std::string out;
  appendCell(out, text);
  return out;
}

}  // namespace csv
