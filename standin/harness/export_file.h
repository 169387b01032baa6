// A file's bytes as they lie on the disk, for the tests, the fuzz target and
// the benchmark. (DOWODY.TXT itself is read through format/dowody.h.)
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

}  // namespace harness
