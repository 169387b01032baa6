// The export's longest line against the limit the reader of the file holds a
// line to: every part at the longest its source allows.
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "export/export_writer.h"
#include "format/dowody.h"

namespace {

std::size_t printed(const char* format, double value) {
  return static_cast<std::size_t>(std::snprintf(nullptr, 0, format, value));
}

TEST(LineLength, TheLongestLineIsWithinTheReadersLimit) {
  char date[20];
  merdal::formatLineDate(date, SHRT_MIN, SHRT_MIN, SHRT_MIN);
  const std::size_t price = printed("%.2f", merdal::lineAmount(-DBL_MAX));
  const std::size_t quantity = printed("%.3f", merdal::quantityUnits(INT_MIN));
  EXPECT_EQ(std::strlen(date), 18u);
  EXPECT_EQ(price, 309u);
  EXPECT_EQ(quantity, 12u);

  using merdal::ExportOptions;
  const std::size_t texts = (sizeof ExportOptions::firmAbbreviation - 1) + (sizeof ExportOptions::branchSymbol - 1) +
                            merdal::item::itemTextA.room + merdal::item::itemTextC.room + merdal::item::itemName.room +
                            merdal::item::itemTextB.room +
                            std::max(merdal::doc::vNumber.room, merdal::doc::dNumber.room);
  const std::size_t vatText = 259;  // its room of 260 bytes with the zero
  const std::size_t longest = texts + std::strlen(date) + price + quantity + vatText + 4 + 17;
  EXPECT_EQ(longest, 846u);
  EXPECT_LE(longest, dowody::kLongestLine);
}

}  // namespace
