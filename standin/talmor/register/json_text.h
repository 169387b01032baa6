// Where a JSON text fails to parse, told for the person who wrote it: the
// line and column (counted in characters, from 1) of what stands in the way,
// what it is, and what comes before it on its line. Shared by the register
// files and the runner's session files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace talmor::json_text {

namespace detail {
inline bool wordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
         c == '+' || c >= 0x80;
}
inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace detail

// `byte` is the parser's position: the 1-based index of the last byte it
// read (the end of the token it could not use), past the end when the text
// ended early.
inline std::string parseError(std::string_view text, std::size_t byte) {
  using detail::continuation;
  using detail::wordByte;
  const std::size_t at = byte == 0 ? 0 : byte - 1;
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

  // The token the parser stopped in, and what to call it.
  std::size_t start = at;
  std::string what;
  if (at >= text.size()) {
    start = text.size();
    what = "the text ends before the JSON does (a missing closing bracket or quote?)";
  } else {
    bool inText = false;  // between quotes before `at`
    std::size_t opened = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (inText && text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        inText = !inText;
        opened = i;
      }
    }
    if (inText && text[at] == '"') {
      start = opened;  // a whole text where none may stand
      what = "unexpected text " + std::string(text.substr(start, at + 1 - start));
    } else if (inText) {
      const unsigned char c = u(at);
      char shown[16];
      if (c == '\n' || c == '\r')
        std::snprintf(shown, sizeof shown, "line break");
      else if (c < 0x20)
        std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
      else
        std::snprintf(shown, sizeof shown, "'%c'", c);
      what = std::string("unexpected ") + shown + " inside a text (a line break is \\n, a backslash \\\\)";
    } else {
      // A word (number, true, false, null or a misspelling) the position ends
      // in or stands right after.
      std::size_t end = at;
      if (!wordByte(u(at)) && at > 0 && wordByte(u(at - 1))) end = at - 1;
      if (wordByte(u(end))) {
        start = end;
        while (start > 0 && wordByte(u(start - 1))) --start;
        std::size_t stop = end + 1;
        while (stop < text.size() && wordByte(u(stop))) ++stop;
        what = "unexpected " + std::string(text.substr(start, stop - start));
      } else {
        what = std::string("unexpected '") + text[at] + "'";
      }
    }
  }

  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < start && i < text.size(); ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < start && i < text.size(); ++i)
    if (!continuation(u(i))) ++column;

  // What comes before it on its line, so the place can be found by eye.
  if (start < text.size()) {
    std::size_t from = start > lineStart + 24 ? start - 24 : lineStart;
    while (from < start && continuation(u(from))) ++from;
    std::string_view before = text.substr(from, start - from);
    while (!before.empty() && (before.front() == ' ' || before.front() == '\t')) before.remove_prefix(1);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
    if (!before.empty()) what += " (after: " + std::string(from > lineStart ? "..." : "") + std::string(before) + ")";
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": not valid JSON: " + what;
}

}  // namespace talmor::json_text
