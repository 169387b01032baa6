// The two host records the export reads in place: a sales document header
// ("Tspr", table 44) and a document item ("Tspr_dok", table 45). Records are
// byte-packed and little-endian, so every value is copied out byte-wise
// (a double lies at an odd offset); a text is zero-ended inside its room, or
// ends at the room when the host left no zero there.
// Declared apart from the stand-in host's standin/talmor/register/record_layout.h
// on purpose: a wrong offset on either side then shows in the export tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "export/export_registers.h"
#include "host/host_values.h"
#include "support/bounded_text.h"
#include "support/export_line.h"
#include "support/le_bytes.h"

namespace merdal {

// A field read by the plug-in. For a text, room is the distance to the next
// field read; for a value, the size of its type.
struct Field {
  std::size_t offset;
  std::size_t room;
};

namespace detail {
// Fields in ascending order, none overlapping the next, all inside the record.
template <std::size_t N>
constexpr bool laidOut(const std::array<Field, N>& fields, std::size_t recordSize) {
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (fields[i].offset + fields[i].room > fields[i + 1].offset) return false;
  return fields[N - 1].offset + fields[N - 1].room <= recordSize;
}
constexpr bool reaches(Field text, Field next) { return text.offset + text.room == next.offset; }
}  // namespace detail

// SalesDocumentRecord.
namespace doc {
inline constexpr std::size_t kSize = host::kDocumentRecordSize;
inline constexpr Field vNumber{0x002, export_line::kNumber};  // the number in register 811
inline constexpr Field dNumber{0x013, export_line::kNumber};  // the number in every other register
inline constexpr Field contractorSymbol{0x024, 17};
inline constexpr Field contractorName{0x035, 101};
inline constexpr Field contractorAddress{0x09A, 65};
inline constexpr Field priceFlags{0x0DB, 2};   // i16; bit 0 set: prices are gross
inline constexpr Field issueDate{0x0E6, 29};   // the host's date text
inline constexpr Field grossValue{0x103, 8};   // double, amount x 10,000
inline constexpr Field secondKey{0x3CC, 4};    // i32; 0: not eligible
inline constexpr Field documentKey{0x3D0, 4};  // i32; 0: not eligible; keys the items

inline constexpr std::array kFields{vNumber,    dNumber,   contractorSymbol, contractorName, contractorAddress,
                                    priceFlags, issueDate, grossValue,       secondKey,      documentKey};
static_assert(detail::laidOut(kFields, kSize));
static_assert(detail::reaches(vNumber, dNumber) && detail::reaches(dNumber, contractorSymbol) &&
              detail::reaches(contractorSymbol, contractorName) && detail::reaches(contractorName, contractorAddress) &&
              detail::reaches(contractorAddress, priceFlags) && detail::reaches(issueDate, grossValue));
static_assert(priceFlags.room == sizeof(std::int16_t) && grossValue.room == sizeof(double) &&
              secondKey.room == sizeof(std::int32_t) && documentKey.room == sizeof(std::int32_t));
static_assert(grossValue.offset % 2 == 1, "the gross value lies at an odd offset");
static_assert(documentKey.offset + documentKey.room == kSize);
}  // namespace doc

// SalesItemRecord.
namespace item {
inline constexpr std::size_t kSize = host::kItemRecordSize;
inline constexpr Field itemName{0x002, export_line::kName};
inline constexpr Field itemTextA{0x07B, export_line::kTextA};
inline constexpr Field quantity{0x08C, 4};  // i32, quantity x 1,000
inline constexpr Field itemTextB{0x090, export_line::kTextB};
inline constexpr Field price{0x096, 8};    // double, amount x 10,000, net or gross
inline constexpr Field vatCode{0x0A6, 2};  // i16
inline constexpr Field itemTextC{0x0F2, export_line::kTextC};

inline constexpr std::array kFields{itemName, itemTextA, quantity, itemTextB, price, vatCode, itemTextC};
static_assert(detail::laidOut(kFields, kSize));
static_assert(detail::reaches(itemName, itemTextA) && detail::reaches(itemTextA, quantity) &&
              detail::reaches(itemTextB, price));
static_assert(quantity.room == sizeof(std::int32_t) && price.room == sizeof(double) &&
              vatCode.room == sizeof(std::int16_t));
static_assert(itemTextC.offset + itemTextC.room == kSize);
}  // namespace item

// Units of the stored values.
inline constexpr double kMoneyScale = export_line::kMoneyScale;        // stored amount = amount x 10,000
inline constexpr double kListMoneyFactor = 0.0001;                     // the list column multiplies instead
inline constexpr double kQuantityScale = export_line::kQuantityScale;  // stored quantity = quantity x 1,000

// Read-only view of a record in the host's buffer.
class RecordView {
 public:
  explicit RecordView(const void* bytes) : bytes_(bytes) {}
  const void* bytes() const { return bytes_; }

 protected:
  std::string_view textAt(Field f) const {
    return text::inRoom(static_cast<const unsigned char*>(bytes_) + f.offset, f.room);
  }
  template <class T>
  T valueAt(Field f) const {
    return le::read<T>(bytes_, f.offset);
  }

 private:
  const void* bytes_;
};

class SalesDocumentRecord : public RecordView {
 public:
  using RecordView::RecordView;
  std::string_view vNumber() const { return textAt(doc::vNumber); }
  std::string_view dNumber() const { return textAt(doc::dNumber); }
  std::string_view contractorSymbol() const { return textAt(doc::contractorSymbol); }
  std::string_view contractorName() const { return textAt(doc::contractorName); }
  std::string_view contractorAddress() const { return textAt(doc::contractorAddress); }
  std::int16_t priceFlags() const { return valueAt<std::int16_t>(doc::priceFlags); }
  std::string_view issueDate() const { return textAt(doc::issueDate); }
  double grossValue() const { return valueAt<double>(doc::grossValue); }
  std::int32_t secondKey() const { return valueAt<std::int32_t>(doc::secondKey); }
  std::int32_t documentKey() const { return valueAt<std::int32_t>(doc::documentKey); }
};

class SalesItemRecord : public RecordView {
 public:
  using RecordView::RecordView;
  std::string_view itemName() const { return textAt(item::itemName); }
  std::string_view itemTextA() const { return textAt(item::itemTextA); }
  std::int32_t quantity() const { return valueAt<std::int32_t>(item::quantity); }
  std::string_view itemTextB() const { return textAt(item::itemTextB); }
  double price() const { return valueAt<double>(item::price); }
  std::int16_t vatCode() const { return valueAt<std::int16_t>(item::vatCode); }
  std::string_view itemTextC() const { return textAt(item::itemTextC); }
};

// The document's number as register `reg` uses it.
inline std::string_view documentNumber(const SalesDocumentRecord& document, host::u16 reg) {
  return numbersFromVNumber(reg) ? document.vNumber() : document.dNumber();
}

// Bit 0 of priceFlags: the item prices are gross already (-1 counts as set).
inline bool pricesAreGross(const SalesDocumentRecord& document) { return (document.priceFlags() & 1) != 0; }

// Stored values in their units: money for the export line, money for the list
// column, and quantities.
inline double lineAmount(double stored) { return stored / kMoneyScale; }
inline double listAmount(double stored) { return stored * kListMoneyFactor; }
inline double quantityUnits(std::int32_t stored) { return stored / kQuantityScale; }

// A record text copied out with a zero inside `Size` bytes, for host calls and
// formats that read up to the zero.
template <std::size_t Size>
struct ZeroEnded {
  char bytes[Size];
  explicit ZeroEnded(std::string_view text) { text::copy(bytes, text); }
  operator const char*() const { return bytes; }
};

// Room for a text field and its zero.
template <const Field& F>
using FieldText = ZeroEnded<F.room + 1>;

}  // namespace merdal
