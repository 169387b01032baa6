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

// The exchange file as its reader splits it: whole CR LF lines, each of
// 18 fields (17 colons) and with no other byte below 0x20.
inline bool wholeRecords(const std::string& bytes) {
  if (!wholeLines(bytes)) return false;
  int colons = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == ':') {
      ++colons;
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      if (colons != 17) return false;
      colons = 0;
      ++i;
    } else if (c < 0x20) {
      return false;
    }
  }
  return true;
}

}  // namespace harness
