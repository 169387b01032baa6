// What a reader of DOWODY.TXT relies on, for the checks of the tests and the
// fuzz target, and a file's bytes as they lie on the disk.
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace harness {

// The whole file, or nothing when it cannot be opened.
inline std::optional<std::string> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line ends with CR LF, and nothing follows the last one.
inline bool wholeLines(const std::string& bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  return true;
}

}  // namespace harness
