// The export's longest line against the limit the reader of the file holds a
// line to, and each field's longest as the reader's table has it: every part
// at the longest its source allows, worked out here from the writer's own
// formatting and the rooms of the records and the options.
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

TEST(LineLength, EachFieldsLongestIsTheWritersAndTheLineAddsThemUp) {
  char date[20];
  merdal::formatLineDate(date, SHRT_MIN, SHRT_MIN, SHRT_MIN);
  using merdal::ExportOptions;
  namespace item = merdal::item;
  namespace doc = merdal::doc;
  // The longest the writer puts in each field, by the reader's field.
  const std::size_t longest[dowody::kFieldCount] = {
      sizeof ExportOptions::firmAbbreviation - 1,
      std::strlen(date),
      item::itemTextA.room,
      item::itemTextC.room,
      item::itemName.room,
      1,  // O or T
      std::max(printed("%.2f", merdal::lineAmount(-DBL_MAX)), printed("%.2f", merdal::lineAmount(DBL_MAX))),
      0,
      item::itemTextB.room,
      printed("%.3f", merdal::quantityUnits(INT_MIN)),
      export_line::kVatTextSize - 1,  // the room the writer gives FormatVatRate, its zero taken off
      std::max(doc::vNumber.room, doc::dNumber.room),
      1,
      1,
      sizeof ExportOptions::branchSymbol - 1,
      1,
      0,
      0,
  };
  std::size_t line = dowody::kFieldCount - 1;
  for (std::size_t f = 0; f < dowody::kFieldCount; ++f) {
    SCOPED_TRACE(dowody::kFields[f].name);
    EXPECT_EQ(dowody::kFields[f].longest, longest[f]);
    line += longest[f];
  }
  EXPECT_EQ(std::strlen(date), 18u);
  EXPECT_EQ(longest[dowody::kPrice], 309u);
  EXPECT_EQ(longest[dowody::kQuantity], 12u);
  EXPECT_EQ(line, 846u);
  EXPECT_EQ(dowody::kLongestLine, line);
}

}  // namespace
