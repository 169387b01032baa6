// Small template blocks for the tests: dialogs and controls described by their
// fields, laid out byte by byte as a plug-in lays out its block, with the
// offsets of every record kept so a test can spoil one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/le_bytes.h"

namespace dlgtest {

struct ControlDef {
  std::uint16_t type = 4;
  std::uint16_t id = 0xFFFF;
  std::uint16_t x = 0, y = 0, width = 0, height = 1;
  std::uint16_t key = 0;
  std::string text{};           // Mazovia
  std::uint16_t maxLength = 0;  // input fields
  std::uint16_t kind = 0;
};

struct DialogDef {
  std::uint16_t id = 0;
  std::uint16_t width = 0, height = 0;
  std::string title{};
  std::vector<ControlDef> controls{};
};

struct Built {
  std::vector<unsigned char> bytes;
  std::vector<std::size_t> dialogAt;
  std::vector<std::vector<std::size_t>> controlAt;  // absolute offsets

  // Drops the last n bytes, which belong to the last dialog, keeping its body
  // length and the total length in step with what is left.
  void cut(std::size_t n) {
    bytes.resize(bytes.size() - n);
    const std::size_t d = dialogAt.back();
    le::write<std::uint16_t>(bytes.data(), d, static_cast<std::uint16_t>(le::read<std::uint16_t>(bytes.data(), d) - n));
    le::write<std::uint32_t>(bytes.data(), 0, static_cast<std::uint32_t>(bytes.size() - 4));
  }
};

inline void put16(std::vector<unsigned char>& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

inline void putText(std::vector<unsigned char>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

inline void putHeader(std::vector<unsigned char>& b, const ControlDef& c) {
  for (std::uint16_t v : {c.type, c.id, std::uint16_t{0}, c.key, c.x, c.y, c.width, c.height}) put16(b, v);
  put16(b, 0);  // extra, 32 bits
  put16(b, 0);
}

inline Built build(const std::vector<DialogDef>& dialogs) {
  Built out;
  out.bytes.assign(4, 0);
  for (const DialogDef& d : dialogs) {
    std::vector<unsigned char> body;
    std::vector<std::size_t> at;
    putHeader(body, {.type = 0xFFFF, .id = d.id, .width = d.width, .height = d.height});
    putText(body, d.title);
    for (const ControlDef& c : d.controls) {
      at.push_back(body.size());
      if (c.type == 5) {
        put16(body, 5);
        put16(body, 38);
        putHeader(body, c);
        body.insert(body.end(), 8, 0);
        for (std::uint16_t v : {c.maxLength, std::uint16_t{8}, c.kind, c.maxLength, std::uint16_t{1}}) put16(body, v);
      } else {
        putHeader(body, c);
      }
      putText(body, c.text);
    }
    const std::size_t start = out.bytes.size();
    out.dialogAt.push_back(start);
    put16(out.bytes, static_cast<std::uint16_t>(body.size()));
    put16(out.bytes, static_cast<std::uint16_t>(d.controls.size()));
    out.bytes.insert(out.bytes.end(), body.begin(), body.end());
    for (std::size_t& a : at) a += start + 4;
    out.controlAt.push_back(at);
  }
  le::write<std::uint32_t>(out.bytes.data(), 0, static_cast<std::uint32_t>(out.bytes.size() - 4));
  return out;
}

// A heap copy of exactly the block's bytes, so that a read past its end is
// caught by the address sanitizer.
class ExactCopy {
 public:
  explicit ExactCopy(const std::vector<unsigned char>& b) : p_(new unsigned char[b.size()]) {
    std::memcpy(p_.get(), b.data(), b.size());
  }
  const void* get() const { return p_.get(); }

 private:
  std::unique_ptr<unsigned char[]> p_;
};

}  // namespace dlgtest
