// The export line's measures, one source for the writer and the reader of
// the file: the room of every text a line carries (the records' and the
// options' layouts take their text rooms from here), the units of its
// numbers, and from them the most bytes the export writes in each field.
// The reader (format/dowody.h) holds every line to them, so that a line is
// sound exactly when the export can write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace export_line {

// The rooms of the texts, their zero not counted: a text is copied bounded
// by its room, and so is at most this long in its field.
inline constexpr std::size_t kFirm = 5;     // the firm abbreviation of the options
inline constexpr std::size_t kBranch = 5;   // the branch symbol of the options
inline constexpr std::size_t kNumber = 17;  // the document's number (vNumber and dNumber alike)
inline constexpr std::size_t kName = 121;   // the item's name
inline constexpr std::size_t kTextA = 17;   // the item's texts
inline constexpr std::size_t kTextB = 6;
inline constexpr std::size_t kTextC = 56;

// The room the host's FormatVatRate writes the VAT text into, its zero
// included; the text is at most one byte shorter.
inline constexpr std::size_t kVatTextSize = 260;
inline constexpr std::size_t kVatText = kVatTextSize - 1;

// The units of the stored numbers: amount x 10,000, quantity x 1,000.
inline constexpr double kMoneyScale = 10000.0;
inline constexpr double kQuantityScale = 1000.0;

// "%04d%02d%02d" of the host's three signed 16-bit numbers: "-32768" each.
inline constexpr std::size_t kDate = 3 * 6;

// The largest amount a line's price carries: any finite double the host's
// rounding gives, over the money scale.
inline constexpr double kLargestAmount = std::numeric_limits<double>::max() / kMoneyScale;

// The digits of the whole part of x (x from 1 up). Far from a power of ten
// (as both values here are), dividing down cannot miscount.
constexpr std::size_t wholeDigits(double x) {
  std::size_t digits = 1;
  for (; x >= 10.0; x /= 10.0) ++digits;
  return digits;
}

// "%.2f" of the largest amount, negative: a minus, its whole digits, the
// point and two decimals.
inline constexpr std::size_t kPriceWholeDigits = wholeDigits(kLargestAmount);
inline constexpr std::size_t kPrice = 1 + kPriceWholeDigits + 3;

// "%.3f" of the lowest 32-bit quantity over the quantity scale.
inline constexpr double kLowestQuantity = std::numeric_limits<std::int32_t>::min() / kQuantityScale;
inline constexpr std::size_t kQuantity = 1 + wholeDigits(-kLowestQuantity) + 4;

}  // namespace export_line
