// Zero-ended texts in fixed rooms. A text that has no zero byte inside its room
// ends at the room; every copy is bounded by its destination.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace text {

// The text held in a room of `room` bytes.
inline std::string_view inRoom(const void* p, std::size_t room) {
  const char* s = static_cast<const char*>(p);
  const void* z = std::memchr(s, 0, room);
  return {s, z ? static_cast<std::size_t>(static_cast<const char*>(z) - s) : room};
}

// Copies at most size-1 bytes and always ends the destination with a zero.
inline void copy(char* dst, std::size_t size, std::string_view src) {
  if (size == 0) return;
  const std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

template <std::size_t N>
inline void copy(char (&dst)[N], std::string_view src) {
  copy(dst, N, src);
}

}  // namespace text
