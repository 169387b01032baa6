/*
 * Runs the date functions over tables of literal texts: parsing a YYYYMMDD text, judging whether a
 * half-typed text can still become a date, ordering two dates and formatting one. Each table row
 * holds one input with its expected result, and the failure message repeats the input. Outputs of
 * the parser and the formatter are filled with a marker before the call, so a write that should
 * not happen shows as clearly as a wrong result.
 */
#include "standin/talmor/register/dates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace talmor::reg {
namespace {

TEST(Dates, ParseWritesOnlyValidDays) {
  const struct {
    const char* text;
    int year, month, day;  // 0: the outputs stay as they were
  } cases[] = {
      {"20160414", 2016, 4, 14}, {"20000229", 2000, 2, 29},  {"20240229", 2024, 2, 29},
      {"00010101", 1, 1, 1},     {"99991231", 9999, 12, 31}, {"19000229", 0, 0, 0},
      {"20230229", 0, 0, 0},     {"20160431", 0, 0, 0},      {"20161301", 0, 0, 0},
      {"20160001", 0, 0, 0},     {"20160400", 0, 0, 0},      {"00000101", 0, 0, 0},
      {"2016041", 0, 0, 0},      {"201604141", 0, 0, 0},     {"2016-04-14", 0, 0, 0},
      {"2016041a", 0, 0, 0},     {" 20160414", 0, 0, 0},     {"", 0, 0, 0},
      {nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // No valid date yields -7, so an output that still holds it was not written.
    std::int16_t y = -7, m = -7, d = -7;
    // Year 0 can mark a refused row because no valid date has it: "00000101" is itself refused.
    const bool valid = c.year != 0;
    EXPECT_EQ(ParseDate(c.text, &y, &m, &d, 0), valid ? 1 : 0) << (c.text ? c.text : "null");
    EXPECT_EQ(y, valid ? c.year : -7) << (c.text ? c.text : "null");
    EXPECT_EQ(m, valid ? c.month : -7) << (c.text ? c.text : "null");
    EXPECT_EQ(d, valid ? c.day : -7) << (c.text ? c.text : "null");
  }
}

// The array has exactly nine bytes, so a parser that first looked for a terminating zero would
// read past its end.
TEST(Dates, ParseStopsAtTheFormsEnd) {
  // Nine digits and no zero byte: refused after reading the ninth.
  const char unended[9] = {'2', '0', '1', '6', '0', '4', '1', '4', '9'};
  std::int16_t y = 0;
  EXPECT_EQ(ParseDate(unended, &y, nullptr, nullptr, 0), 0);
  EXPECT_EQ(y, 0);
  // Month and day are null here too, so the refusal above comes from the ninth digit and not from
  // the missing outputs.
  EXPECT_EQ(ParseDate("20160414", &y, nullptr, nullptr, 0), 1);
  EXPECT_EQ(y, 2016);
}

// What a date field takes as its text is typed: only what some valid date
// text begins with.
TEST(Dates, StartsDateTakesOnlyTheBeginningOfADay) {
  // "2016022" can still grow into 20160220 to 20160229, but "2016023" cannot, as February has no
  // 30th. "20162" fails because no month begins with 2, and "0000" because there is no year 0,
  // while "000" may become 0001.
  const struct {
    const char* text;
    bool starts;
  } cases[] = {
      {"", true},          {"0", true},        {"000", true},      {"0000", false},     {"2016", true},
      {"20161", true},     {"20162", false},   {"201612", true},   {"201613", false},   {"201600", false},
      {"2016023", false},  {"2016022", true},  {"20160229", true}, {"20150229", false}, {"19000229", false},
      {"20160431", false}, {"20160430", true}, {"2016043", true},  {"20160414", true},  {"201604141", false},
      {"2016-", false},    {"abc", false},     {"2016 ", false},   {"99991231", true},  {"00010101", true},
  };
  for (const auto& c : cases) EXPECT_EQ(startsDate(c.text), c.starts) << '"' << c.text << '"';
}

TEST(Dates, CompareOrdersDaysAndLeavesEmptyBoundsOpen) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"20160414", "20160414", 0},  {"20160413", "20160414", -1}, {"20160414", "20160413", 1},
      {"20151231", "20160101", -1}, {"20161201", "20160131", 1},  {"20160131", "20160201", -1},
      {"", "20160414", 0},          {"20160414", "", 0},          {"", "", 0},
      {nullptr, "20160414", 0},     {"2016", "20160414", 0},      {"20160414", "20160230", 0},
  };
  for (const auto& c : cases) {
    const int r = CompareDates(c.a, c.b);
    // Reduced to its sign, so the size of the returned number is left open.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " vs " << c.b;
  }
}

TEST(Dates, FormatStaysInThirteenBytes) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"20160414", "2016-04-14"},
      {"00010101", "0001-01-01"},
      {"", ""},
      {nullptr, ""},
      {"20160230", "20160230"},
      {"a much longer malformed date", "a much longe"},
  };
  for (const auto& c : cases) {
    char out[13 + 4];
    // Non-zero filling also proves that the function writes its own zero byte; 13 bytes hold 12
    // characters and that byte, hence "a much longe".
    std::memset(out, 'G', sizeof out);
    FormatDate(out, c.text);
    EXPECT_STREQ(out, c.shown);
    EXPECT_EQ(std::string(out + 13, 4), "GGGG") << "written past 13 bytes";
  }
}

}  // namespace
}  // namespace talmor::reg
