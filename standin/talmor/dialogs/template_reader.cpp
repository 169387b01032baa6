#include "standin/talmor/dialogs/template_reader.h"

#include <cstddef>
#include <cstring>

#include "support/le_bytes.h"

namespace talmor::dialogs {
namespace {

constexpr std::size_t kControlHeader = 20;      // type .. extra
constexpr std::size_t kInputHeaderLength = 38;  // header and InputFieldSpec, up to the text
constexpr std::size_t kInputTextAt = 4 + kInputHeaderLength;
constexpr std::size_t kDialogTitleAt = 24;
constexpr std::uint16_t kDialogMarker = 0xFFFF;

std::string at(std::size_t offset) { return " (offset " + std::to_string(offset) + ")"; }

class Reader {
 public:
  explicit Reader(const unsigned char* b) : b_(b) {}

  BlockResult read() {
    BlockResult r;
    const auto total = le::read<std::uint32_t>(b_, 0);
    if (total > kMaxBlockLength) {
      r.error = "block: total length " + std::to_string(total) + " is beyond " + std::to_string(kMaxBlockLength) +
                " bytes";
      return r;
    }
    end_ = 4 + std::size_t{total};
    for (std::size_t p = 4; p < end_;) {
      Dialog d;
      if (!readDialog(p, d, r.error)) {
        r.dialogs.clear();
        return r;
      }
      r.dialogs.push_back(std::move(d));
    }
    return r;
  }

 private:
  template <class T>
  T word(std::size_t offset) const {
    return le::read<T>(b_, offset);
  }

  // Offset of the zero byte of the text at `from`, or 0 when the text does
  // not end before `limit`.
  std::size_t textEnd(std::size_t from, std::size_t limit) const {
    if (from >= limit) return 0;
    const void* z = std::memchr(b_ + from, 0, limit - from);
    return z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - b_) : 0;
  }

  // The 20 bytes shared by every control header and, with the marker as its
  // type, by the dialog header.
  void header(std::size_t h, Control& c) const {
    c.type = word<std::uint16_t>(h);
    c.id = word<std::uint16_t>(h + 2);
    c.flags = word<std::uint16_t>(h + 4);
    c.key = word<std::uint16_t>(h + 6);
    c.x = word<std::uint16_t>(h + 8);
    c.y = word<std::uint16_t>(h + 10);
    c.width = word<std::uint16_t>(h + 12);
    c.height = word<std::uint16_t>(h + 14);
    c.extra = word<std::uint32_t>(h + 16);
  }

  bool readDialog(std::size_t& p, Dialog& d, std::string& error) const {
    const std::string where = "dialog record" + at(p);
    if (end_ - p < 4) {
      error = where + ": " + std::to_string(end_ - p) + " trailing bytes do not hold a record";
      return false;
    }
    const std::size_t body = word<std::uint16_t>(p);
    const std::size_t count = word<std::uint16_t>(p + 2);
    const std::size_t recEnd = p + 4 + body;
    if (recEnd > end_) {
      error = where + ": body length " + std::to_string(body) + " runs past the block";
      return false;
    }
    if (body < kControlHeader + 1) {
      error = where + ": body length " + std::to_string(body) + " cannot hold a header and a title";
      return false;
    }
    Control h;
    header(p + 4, h);
    if (h.type != kDialogMarker) {
      error = where + ": marker is " + std::to_string(h.type) + ", not 65535";
      return false;
    }
    d.id = h.id;
    d.flags = h.flags;
    d.key = h.key;
    d.x = h.x;
    d.y = h.y;
    d.width = h.width;
    d.height = h.height;
    d.extra = h.extra;
    const std::string named = "dialog " + std::to_string(d.id) + at(p);
    if (d.width > kMaxDialogCells || d.height > kMaxDialogCells) {
      error = named + ": size " + std::to_string(d.width) + " x " + std::to_string(d.height) + " is beyond " +
              std::to_string(kMaxDialogCells) + " cells";
      return false;
    }
    const std::size_t titleZero = textEnd(p + kDialogTitleAt, recEnd);
    if (titleZero == 0) {
      error = named + ": title has no zero byte inside the record";
      return false;
    }
    d.title.assign(reinterpret_cast<const char*>(b_ + p + kDialogTitleAt), titleZero - (p + kDialogTitleAt));

    std::size_t q = titleZero + 1;
    for (std::size_t i = 0; i < count; ++i) {
      Control c;
      if (!readControl(q, recEnd, c, named + ", control " + std::to_string(i + 1), error)) return false;
      if (c.x + c.width > d.width || c.y + c.height > d.height) {
        error = named + ", control " + std::to_string(i + 1) + ": lies outside the dialog";
        return false;
      }
      d.controls.push_back(std::move(c));
    }
    if (q != recEnd) {
      error = named + ": control count " + std::to_string(count) + " leaves " + std::to_string(recEnd - q) +
              " bytes of the body unread";
      return false;
    }
    p = recEnd;
    return true;
  }

  bool readControl(std::size_t& q, std::size_t recEnd, Control& c, const std::string& name, std::string& error) const {
    const std::string where = name + at(q);
    const std::size_t room = recEnd - q;
    if (room < 2) {
      error = where + ": runs past its dialog";
      return false;
    }
    const auto type = word<std::uint16_t>(q);
    std::size_t textAt = 0;
    switch (type) {
      case kButton:
      case kLabel:
      case kStaticText:
      case kList:
      case kFrame:
        if (room < kControlHeader) {
          error = where + ": runs past its dialog";
          return false;
        }
        header(q, c);
        textAt = q + kControlHeader;
        break;
      case kInputField: {
        if (room < kInputTextAt) {
          error = where + ": runs past its dialog";
          return false;
        }
        const auto headerLength = word<std::uint16_t>(q + 2);
        if (headerLength != kInputHeaderLength) {
          error = where + ": input field header length is " + std::to_string(headerLength) + ", not 38";
          return false;
        }
        header(q + 4, c);
        if (c.type != kInputField) {
          error = where + ": input field header names type " + std::to_string(c.type);
          return false;
        }
        const std::size_t s = q + 4 + kControlHeader;  // 8 leading bytes, then the lengths
        c.input = InputFieldSpec{word<std::uint16_t>(s + 8), word<std::uint16_t>(s + 10), word<std::uint16_t>(s + 12),
                                 word<std::uint16_t>(s + 14)};
        textAt = q + kInputTextAt;
        break;
      }
      default: error = where + ": unknown control type " + std::to_string(type); return false;
    }
    const std::size_t zero = textEnd(textAt, recEnd);
    if (zero == 0) {
      error = where + ": text has no zero byte inside its dialog";
      return false;
    }
    c.text.assign(reinterpret_cast<const char*>(b_ + textAt), zero - textAt);
    q = zero + 1;
    return true;
  }

  const unsigned char* b_;
  std::size_t end_ = 0;
};

}  // namespace

BlockResult readBlock(const void* block) {
  if (block == nullptr) return {{}, "block: null address"};
  return Reader(static_cast<const unsigned char*>(block)).read();
}

ParseResult findDialog(const void* block, std::uint16_t id) {
  BlockResult all = readBlock(block);
  if (!all.error.empty()) return {std::nullopt, all.error};
  for (Dialog& d : all.dialogs)
    if (d.id == id) return {std::move(d), {}};
  return {std::nullopt, "dialog " + std::to_string(id) + " is not in the block"};
}

}  // namespace talmor::dialogs
