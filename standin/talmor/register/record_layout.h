// The stand-in host's own declaration of its two sales tables: the byte layout
// of a "Tspr" document record (table 44) and a "Tspr_dok" item record (table 45).
// Records are byte-packed little-endian; a text field is zero-ended inside its
// room. Only the fields a plug-in may read are named; every other byte is the
// host's and is kept as the fixture gave it.
// Declared apart from the plug-in's export/records.h on purpose, from the
// host's interface alone: a wrong offset on either side then shows in the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host_values.h"
#include "support/bounded_text.h"
#include "support/le_bytes.h"

namespace talmor::reg {

inline constexpr std::size_t kDocumentRecordSize = host::kDocumentRecordSize;
inline constexpr std::size_t kItemRecordSize = host::kItemRecordSize;

using host::kDocumentTable, host::kItemTable;

// How a field's bytes are read and how a fixture gives its value.
enum class FieldKind {
  Text,      // zero-ended Mazovia text; size is its room
  Date,      // a text holding the host's date text (dates.h)
  Int16,     // signed 16-bit
  Int32,     // signed 32-bit
  Money,     // double holding the amount x 10,000
  Quantity,  // signed 32-bit holding the quantity x 1,000
};

struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  FieldKind kind;
};

constexpr bool isText(FieldKind k) { return k == FieldKind::Text || k == FieldKind::Date; }

constexpr std::size_t valueSize(FieldKind k) {
  switch (k) {
    case FieldKind::Int16: return 2;
    case FieldKind::Int32:
    case FieldKind::Quantity: return 4;
    case FieldKind::Money: return 8;
    case FieldKind::Text:
    case FieldKind::Date: return 0;
  }
  return 0;
}

namespace doc {
inline constexpr Field vNumber{"vNumber", 0x002, 17, FieldKind::Text};
inline constexpr Field dNumber{"dNumber", 0x013, 17, FieldKind::Text};
inline constexpr Field contractorSymbol{"contractorSymbol", 0x024, 17, FieldKind::Text};
inline constexpr Field contractorName{"contractorName", 0x035, 101, FieldKind::Text};
inline constexpr Field contractorAddress{"contractorAddress", 0x09A, 65, FieldKind::Text};
inline constexpr Field priceFlags{"priceFlags", 0x0DB, 2, FieldKind::Int16};
inline constexpr Field issueDate{"issueDate", 0x0E6, 29, FieldKind::Date};
inline constexpr Field grossValue{"grossValue", 0x103, 8, FieldKind::Money};
inline constexpr Field secondKey{"secondKey", 0x3CC, 4, FieldKind::Int32};
inline constexpr Field documentKey{"documentKey", 0x3D0, 4, FieldKind::Int32};

inline constexpr std::array kFields{vNumber,    dNumber,   contractorSymbol, contractorName, contractorAddress,
                                    priceFlags, issueDate, grossValue,       secondKey,      documentKey};
}  // namespace doc

namespace item {
inline constexpr Field itemName{"itemName", 0x002, 121, FieldKind::Text};
inline constexpr Field itemTextA{"itemTextA", 0x07B, 17, FieldKind::Text};
inline constexpr Field quantity{"quantity", 0x08C, 4, FieldKind::Quantity};
inline constexpr Field itemTextB{"itemTextB", 0x090, 6, FieldKind::Text};
inline constexpr Field price{"price", 0x096, 8, FieldKind::Money};
inline constexpr Field vatCode{"vatCode", 0x0A6, 2, FieldKind::Int16};
inline constexpr Field itemTextC{"itemTextC", 0x0F2, 56, FieldKind::Text};

inline constexpr std::array kFields{itemName, itemTextA, quantity, itemTextB, price, vatCode, itemTextC};
}  // namespace item

// Fields in ascending order, inside the record, without overlap; a value's
// size is its type's; a text's room reaches exactly to the next field.
template <std::size_t N>
constexpr bool layoutIsSound(const std::array<Field, N>& f, std::size_t recordSize) {
  for (std::size_t i = 0; i < N; ++i) {
    if (f[i].size == 0 || f[i].offset + f[i].size > recordSize) return false;
    if (!isText(f[i].kind) && f[i].size != valueSize(f[i].kind)) return false;
    if (i + 1 < N) {
      if (f[i].offset + f[i].size > f[i + 1].offset) return false;
      if (isText(f[i].kind) && f[i].offset + f[i].size != f[i + 1].offset) return false;
    }
  }
  return true;
}

static_assert(layoutIsSound(doc::kFields, kDocumentRecordSize));
static_assert(layoutIsSound(item::kFields, kItemRecordSize));
// The records end with their last field.
static_assert(doc::documentKey.offset + doc::documentKey.size == kDocumentRecordSize);
static_assert(item::itemTextC.offset + item::itemTextC.size == kItemRecordSize);
// The gross value sits at an odd offset: packed, never read through a cast.
static_assert(doc::grossValue.offset % 2 == 1);

using DocumentBytes = std::array<unsigned char, kDocumentRecordSize>;
using ItemBytes = std::array<unsigned char, kItemRecordSize>;

// Field access on a record's bytes.
template <std::size_t N>
std::string_view textOf(const std::array<unsigned char, N>& r, const Field& f) {
  return text::inRoom(r.data() + f.offset, f.size);
}

// Writes the text and zero-fills the rest of the room; a text as long as the
// room is stored without a zero byte. False (nothing written) when too long.
template <std::size_t N>
bool setText(std::array<unsigned char, N>& r, const Field& f, std::string_view bytes) {
  if (bytes.size() > f.size) return false;
  for (std::size_t i = 0; i < f.size; ++i)
    r[f.offset + i] = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  return true;
}

// T must be the field's type; a size that differs reads 0 and writes nothing.
template <class T, std::size_t N>
T valueOf(const std::array<unsigned char, N>& r, const Field& f) {
  if (sizeof(T) != f.size || f.offset + f.size > N) return T{};
  return le::read<T>(r.data(), f.offset);
}

template <class T, std::size_t N>
void setValue(std::array<unsigned char, N>& r, const Field& f, T v) {
  if (sizeof(T) != f.size || f.offset + f.size > N) return;
  le::write<T>(r.data(), f.offset, v);
}

}  // namespace talmor::reg
