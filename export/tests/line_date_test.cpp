// The line's date field against the formatter it stands in for, over every
// value a 16-bit part can take: the host's parts are not checked before.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "export/export_writer.h"

namespace {

std::string viaFormatter(int year, int month, int day) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02d%02d", year, month, day);
  return out;
}

std::string viaLineDate(host::i16 year, host::i16 month, host::i16 day) {
  char out[20];
  merdal::formatLineDate(out, year, month, day);
  return out;
}

TEST(LineDate, WritesEachPartAsTheFormatterDoes) {
  for (int v = -32768; v <= 32767; ++v) {
    const auto p = static_cast<host::i16>(v);
    ASSERT_EQ(viaLineDate(p, 4, 14), viaFormatter(v, 4, 14)) << v;
    ASSERT_EQ(viaLineDate(2016, p, 14), viaFormatter(2016, v, 14)) << v;
    ASSERT_EQ(viaLineDate(2016, 4, p), viaFormatter(2016, 4, v)) << v;
  }
}

TEST(LineDate, TheLongestFieldFitsItsRoom) {
  EXPECT_EQ(viaLineDate(-32768, -32768, -32768), "-32768-32768-32768");
  EXPECT_EQ(viaLineDate(0, 0, 0), "00000000");
  EXPECT_EQ(viaLineDate(2016, 4, 14), "20160414");
}

}  // namespace
