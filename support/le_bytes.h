// Little-endian fields at any offset of a byte record. Records of the host are
// byte-packed (a double at an odd offset), so fields are copied out byte-wise
// rather than read through a cast pointer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

static_assert(std::endian::native == std::endian::little, "both targets are little-endian");

template <class T>
inline T read(const void* record, std::size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
  return v;
}

template <class T>
inline void write(void* record, std::size_t offset, T v) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &v, sizeof v);
}

}  // namespace le
