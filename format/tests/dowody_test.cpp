// The reader of DOWODY.TXT: lines, line ends and fields as a reader of the
// file sees them, each rule of a field with values it takes and values it
// names, and the views of a file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "support/mazovia.h"

namespace {

using dowody::Fault;
using dowody::LineEnd;

// The line of the export's worked example, with Polish letters in a text.
std::vector<std::string> goodFields() {
  return {"ZAKL", "20160414",  "K-100", "X7", "Kawa mielona 250 g"_mz,
          "T",    "12.34",     "",      "B2", "2.500",
          "ZW",   "FV 7/2016", "+",     "V",  "01",
          "2",    "",          ""};
}

std::string join(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ":" : "") + fields[i];
  return out;
}

// The faults and warnings of a reading, one a line, by line and field; read
// once more with every line through the full check, it must say the same.
std::vector<std::string> described(const dowody::Reading& r) {
  std::vector<std::string> out;
  const std::string all = dowody::faultList(r);
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find('\n', at);
    out.push_back(all.substr(at, end - at));
  }
  EXPECT_EQ(dowody::faultList(dowody::read(r.bytes, false)), all) << "the quick path and the full check differ";
  return out;
}

TEST(DowodyReader, LinesEndsAndFields) {
  const std::string good = join(goodFields());
  const std::string file = good + "\r\n" + good + "\n" + "A:B\r";
  const dowody::Reading r = dowody::read(file);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0].end, LineEnd::CrLf);
  EXPECT_EQ(r.lines[1].end, LineEnd::Lf);
  EXPECT_EQ(r.lines[2].end, LineEnd::Cr);
  EXPECT_EQ(r.lines[1].offset, good.size() + 2);
  EXPECT_EQ(r.lines[2].number, 3u);
  EXPECT_EQ(r.lines[2].text, "A:B");
  const auto fields = r.lines[0].fields();
  ASSERT_EQ(fields.size(), 18u);
  EXPECT_EQ(fields[dowody::kName], "Kawa mielona 250 g"_mz);
  EXPECT_EQ(fields[dowody::kEmpty18], "");
  EXPECT_FALSE(r.wholeLines());
  EXPECT_TRUE(dowody::read(good + "\r\n" + good + "\r\n").wholeLines());
  EXPECT_TRUE(dowody::read(good + "\r\n" + good + "\r\n").wholeRecords());
  EXPECT_FALSE(dowody::read(good + ":\r\n").wholeRecords()) << "a field too many";
  EXPECT_FALSE(dowody::read("\t" + good + "\r\n").wholeRecords()) << "a control byte";
  EXPECT_FALSE(r.wholeRecords());
  EXPECT_TRUE(dowody::read(good + "\r\n").valid());

  // A file without a last line end.
  const std::string cutFile = good + "\r\nZAKL:2016";
  const dowody::Reading cut = dowody::read(cutFile);
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(cut.lines[1].end, LineEnd::None);
  EXPECT_EQ(described(cut), (std::vector<std::string>{"line 2: has no line end: the file ends inside this line",
                                                      "line 2: has 1 colon, not 17; its fields are not checked"}));
}

TEST(DowodyReader, EmptyFileHasNoLinesAndNoFaults) {
  const dowody::Reading r = dowody::read("");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.valid());
  EXPECT_TRUE(r.wholeLines());
}

struct FieldCase {
  std::size_t field;
  std::string value;
  std::string fault;  // "" when the value is sound without a word; a warning begins "warning: "
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << "field " << c.field + 1 << " \"" << c.value << "\""; }

class DowodyFields : public ::testing::TestWithParam<FieldCase> {};

// "%.2f" of a value, as the export's formatter prints a price.
std::string printed(double value) {
  char out[400];
  std::snprintf(out, sizeof out, "%.2f", value);
  return out;
}

TEST_P(DowodyFields, ValueTakenOrNamed) {
  const FieldCase& c = GetParam();
  std::vector<std::string> fields = goodFields();
  fields[c.field] = c.value;
  const std::string file = join(fields) + "\r\n";
  const dowody::Reading r = dowody::read(file);
  if (c.fault.empty()) {
    EXPECT_EQ(described(r), std::vector<std::string>{});
  } else {
    EXPECT_EQ(described(r), std::vector<std::string>{c.fault});
  }
  // A warning leaves the file sound.
  EXPECT_EQ(r.valid(), c.fault.empty() || c.fault.starts_with("warning: "));
}

// Each rule on a line short enough for the quick path: a value it takes and
// values it names, each also read through the full check (described()).
INSTANTIATE_TEST_SUITE_P(
    Rules, DowodyFields,
    ::testing::Values(
        // The date: "%04d%02d%02d" of the host's three signed 16-bit numbers;
        // one that is no calendar day is the host's, and a warning.
        FieldCase{dowody::kDate, "20160229", ""}, FieldCase{dowody::kDate, "20000229", ""},
        FieldCase{dowody::kDate, "00000000", ""},  // the host could not read the date
        FieldCase{dowody::kDate, "2016041",
                  "line 1, field 2 (date): \"2016041\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "2016-04-14",
                  "line 1, field 2 (date): \"2016-04-14\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "2016O414",
                  "line 1, field 2 (date): \"2016O414\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "0100000101",
                  "line 1, field 2 (date): \"0100000101\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "000000000",
                  "line 1, field 2 (date): \"000000000\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "-32769-1-1",
                  "line 1, field 2 (date): \"-32769-1-1\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "2016-000",
                  "line 1, field 2 (date): \"2016-000\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "2016-0-1",
                  "line 1, field 2 (date): \"2016-0-1\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "20160230",
                  "warning: line 1, field 2: 20160230 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "20160000",
                  "warning: line 1, field 2: 20160000 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "20160001",
                  "warning: line 1, field 2: 20160001 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "00000100",
                  "warning: line 1, field 2: 00000100 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "20161341",
                  "warning: line 1, field 2: 20161341 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "21000229",
                  "warning: line 1, field 2: 21000229 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "20160431",
                  "warning: line 1, field 2: 20160431 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "2016-4-1",
                  "warning: line 1, field 2: 2016-4-1 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "-0010101",
                  "warning: line 1, field 2: -0010101 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "100000101",
                  "warning: line 1, field 2: 100000101 is not a calendar day: the host's date of the document"},
        FieldCase{dowody::kDate, "-32768-32768-32768",
                  "warning: line 1, field 2: -32768-32768-32768 is not a calendar day: the host's date of the "
                  "document"},
        // O/T: O only with the VAT text OP (field 11 of the line is ZW).
        FieldCase{dowody::kKind, "T", ""},
        FieldCase{dowody::kKind, "O",
                  "line 1, field 6 (O/T): \"O\" with the VAT text \"ZW\": the export writes O only with OP"},
        FieldCase{dowody::kKind, "o", "line 1, field 6 (O/T): \"o\": O or T expected"},
        FieldCase{dowody::kKind, "TT", "line 1, field 6 (O/T): \"TT\": O or T expected"},
        // The price as "%.2f" prints it.
        FieldCase{dowody::kPrice, "-0.00", ""}, FieldCase{dowody::kPrice, "0.50", ""},
        FieldCase{dowody::kPrice, "-0.50", ""},
        // Past 15 digits, only the digits of a double the export's amounts
        // give; at most the largest amount's 305 whole digits.
        FieldCase{dowody::kPrice, printed(DBL_MAX / 1e4), ""}, FieldCase{dowody::kPrice, printed(-DBL_MAX / 1e4), ""},
        FieldCase{dowody::kPrice, printed(1e35 / 1e4), ""}, FieldCase{dowody::kPrice, "9999999999999.99", ""},
        FieldCase{dowody::kPrice, "-999999999999.99", ""}, FieldCase{dowody::kPrice, "1234567890123456.75", ""},
        FieldCase{dowody::kPrice, "1234567890123456.78",
                  "line 1, field 7 (price): \"1234567890123456.78\": no amount of the export prints so (more digits "
                  "than a double carries)"},
        FieldCase{dowody::kPrice, "12345678901234567890123456789012.00",
                  "line 1, field 7 (price): \"12345678901234567890123456789012.00\": no amount of the export prints "
                  "so (more digits than a double carries)"},
        FieldCase{dowody::kPrice, std::string(301, '9') + ".00",
                  "line 1, field 7 (price): \"" + std::string(40, '9') +
                      "…\" (304 bytes): no amount of the export prints so (more digits than a double carries)"},
        FieldCase{dowody::kPrice, "1" + printed(DBL_MAX / 1e4),
                  "line 1, field 7 (price): \"1" + printed(DBL_MAX / 1e4).substr(0, 39) +
                      "…\" (309 bytes): 306 whole digits; the export's largest price has 305"},
        FieldCase{dowody::kPrice, "12.345",
                  "line 1, field 7 (price): \"12.345\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "+12.34",
                  "line 1, field 7 (price): \"+12.34\": the export writes no plus sign before a price"},
        FieldCase{dowody::kPrice, "0012.34",
                  "line 1, field 7 (price): \"0012.34\": the export writes a price without leading zeros"},
        FieldCase{dowody::kPrice, "-00.50",
                  "line 1, field 7 (price): \"-00.50\": the export writes a price without leading zeros"},
        FieldCase{dowody::kPrice, "-.50",
                  "line 1, field 7 (price): \"-.50\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "--1.50",
                  "line 1, field 7 (price): \"--1.50\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, " 12.34",
                  "line 1, field 7 (price): \" 12.34\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "12.3",
                  "line 1, field 7 (price): \"12.3\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "12,34",
                  "line 1, field 7 (price): \"12,34\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, ".50",
                  "line 1, field 7 (price): \".50\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "",
                  "line 1, field 7 (price): \"\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "nan",
                  "line 1, field 7 (price): \"nan\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "-inf",
                  "line 1, field 7 (price): \"-inf\": a price with two decimals (such as 12.34) expected"},
        // The quantity as "%.3f" prints a 32-bit integer over 1,000.
        FieldCase{dowody::kQuantity, "0.000", ""}, FieldCase{dowody::kQuantity, "-0.001", ""},
        FieldCase{dowody::kQuantity, "-2147483.648", ""}, FieldCase{dowody::kQuantity, "2147483.647", ""},
        FieldCase{dowody::kQuantity, "2147483.648",
                  "line 1, field 10 (quantity): \"2147483.648\": beyond the export's quantities (-2147483.648 to "
                  "2147483.647)"},
        FieldCase{dowody::kQuantity, "-2147483.649",
                  "line 1, field 10 (quantity): \"-2147483.649\": beyond the export's quantities (-2147483.648 to "
                  "2147483.647)"},
        FieldCase{dowody::kQuantity, "99999999999999.000",
                  "line 1, field 10 (quantity): \"99999999999999.000\": beyond the export's quantities "
                  "(-2147483.648 to 2147483.647)"},
        FieldCase{dowody::kQuantity, "-0.000",
                  "line 1, field 10 (quantity): \"-0.000\": the export writes a quantity of zero as 0.000"},
        FieldCase{dowody::kQuantity, "+2.500",
                  "line 1, field 10 (quantity): \"+2.500\": the export writes no plus sign before a quantity"},
        FieldCase{dowody::kQuantity, "02.500",
                  "line 1, field 10 (quantity): \"02.500\": the export writes a quantity without leading zeros"},
        FieldCase{dowody::kQuantity, "2.50",
                  "line 1, field 10 (quantity): \"2.50\": a quantity with three decimals (such as 2.500) expected"},
        FieldCase{dowody::kQuantity, "2.5000",
                  "line 1, field 10 (quantity): \"2.5000\": a quantity with three decimals (such as 2.500) "
                  "expected"},
        // The fixed fields.
        FieldCase{dowody::kPlus, "-", "line 1, field 13 (+): \"-\": + expected"},
        FieldCase{dowody::kPlus, "++", "line 1, field 13 (+): \"++\": + expected"}, FieldCase{dowody::kLetter, "D", ""},
        FieldCase{dowody::kLetter, "VD", "line 1, field 14 (V/D): \"VD\": V or D expected"},
        FieldCase{dowody::kLetter, "v", "line 1, field 14 (V/D): \"v\": V or D expected"},
        FieldCase{dowody::kTwo, "02", "line 1, field 16 (2): \"02\": 2 expected"},
        FieldCase{dowody::kEmpty8, " ", "line 1, field 8 (empty): \" \": the field is empty in the format"},
        FieldCase{dowody::kEmpty17, "x", "line 1, field 17 (empty): \"x\": the field is empty in the format"},
        FieldCase{dowody::kEmpty18, "\x1B\\",
                  "line 1, field 18 (empty): \"\\x1B\\\\\": the field is empty in the format"},
        // Texts: every byte from 0x20 up; columns count from 1.
        FieldCase{dowody::kFirm, "ŻÓŁ«»"_mz, ""},
        // Each text within its room; the name's blanks one at a time.
        FieldCase{dowody::kFirm, "ZAKLAD",
                  "line 1, field 1 (firm): \"ZAKLAD\": 6 bytes; the export writes at most 5 here"},
        FieldCase{dowody::kFirm, "", ""}, FieldCase{dowody::kTextB, "B23456", ""}, FieldCase{dowody::kFirm, "Z'K", ""},
        FieldCase{dowody::kFirm, "Z\"K",
                  "line 1, field 1 (firm): \"Z\"K\": a double quote at column 2; the export's options hold none (each "
                  "becomes an apostrophe)"},
        FieldCase{dowody::kBranch, "0\"",
                  "line 1, field 15 (branch): \"0\"\": a double quote at column 79; the export's options hold none "
                  "(each becomes an apostrophe)"},
        FieldCase{dowody::kName, "Kawa \"Mocna\"", ""},  // the records' texts hold any byte
        FieldCase{dowody::kTextB, "B2345678",
                  "line 1, field 9 (text B): \"B2345678\": 8 bytes; the export writes at most 6 here"},
        FieldCase{dowody::kTextA, std::string(17, 'A'), ""},
        FieldCase{dowody::kTextA, std::string(18, 'A'),
                  "line 1, field 3 (text A): \"" + std::string(18, 'A') +
                      "\": 18 bytes; the export writes at most 17 here"},
        FieldCase{dowody::kTextC, std::string(56, 'C'), ""},
        FieldCase{dowody::kTextC, std::string(57, 'C'),
                  "line 1, field 4 (text C): \"" + std::string(40, 'C') +
                      "…\" (57 bytes): 57 bytes; the export writes at most 56 here"},
        FieldCase{dowody::kNumber, std::string(17, '7'), ""},
        FieldCase{dowody::kNumber, std::string(33, '7'),
                  "line 1, field 12 (number): \"" + std::string(33, '7') +
                      "\": 33 bytes; the export writes at most 17 here"},
        FieldCase{dowody::kBranch, "01234", ""},
        FieldCase{dowody::kBranch, "0123456",
                  "line 1, field 15 (branch): \"0123456\": 7 bytes; the export writes at most 5 here"},
        FieldCase{dowody::kVat, std::string(259, 'V'), ""},
        FieldCase{dowody::kVat, std::string(260, 'V'),
                  "line 1, field 11 (VAT): \"" + std::string(40, 'V') +
                      "…\" (260 bytes): 260 bytes; the export writes at most 259 here"},
        FieldCase{dowody::kName, std::string(121, 'n'), ""},
        FieldCase{dowody::kName, std::string(122, 'n'),
                  "line 1, field 5 (name): \"" + std::string(40, 'n') +
                      "…\" (122 bytes): 122 bytes; the export writes at most 121 here"},
        FieldCase{dowody::kName, " Kawa mielona ", ""}, FieldCase{dowody::kName, " ", ""},
        FieldCase{dowody::kName, "Kawa  mielona",
                  "line 1, field 5 (name): \"Kawa  mielona\": blanks together at column 28; the export writes the "
                  "name's blanks one at a time"},
        FieldCase{dowody::kName, "Kawa  ",
                  "line 1, field 5 (name): \"Kawa  \": blanks together at column 28; the export writes the name's "
                  "blanks one at a time"},
        FieldCase{dowody::kNumber, "FV  7", ""},  // only the name's blanks are collapsed
        FieldCase{dowody::kName, "Caf\x82 \xF8\xFD \xC9\xCD\xBB \x7F\xFF", ""},
        FieldCase{dowody::kFirm, "A\tB", "line 1, field 1 (firm): control byte 0x09 at column 2"},
        FieldCase{dowody::kTextA, std::string("K\0-1\0", 5),
                  "line 1, field 3 (text A): a NUL byte at column 16, and 1 more control byte"},
        FieldCase{dowody::kName, "Kawa\x1F", "line 1, field 5 (name): control byte 0x1F at column 28"},
        FieldCase{dowody::kTextB, "\x1F", "line 1, field 9 (text B): control byte 0x1F at column 52"},
        FieldCase{dowody::kNumber, "FV\x7F\x1F", "line 1, field 12 (number): control byte 0x1F at column 67"},
        FieldCase{dowody::kBranch, "0\x01", "line 1, field 15 (branch): control byte 0x01 at column 79"},
        FieldCase{dowody::kVat, "\x1F\x01\x02",
                  "line 1, field 11 (VAT): control byte 0x1F at column 61, and 2 more control bytes"}));

// Two blanks together in the name, at every place of every length the name
// may have, and a blank beside other bytes: the name is looked at eight
// places at a time, then a byte at a time; its verdict is the plain search's.
TEST(DowodyReader, BlanksTogetherAtEveryPlace) {
  for (std::size_t length = 2; length <= dowody::kFields[dowody::kName].longest; ++length)
    for (std::size_t at = 0; at + 1 < length; ++at) {
      std::string name(length, 'a');
      for (std::size_t i = at % 3; i < length; i += 3) name[i] = ' ';  // single blanks all along
      name[at] = name[at + 1] = ' ';
      std::vector<std::string> fields = goodFields();
      fields[dowody::kName] = name;
      const std::string line = join(fields) + "\r\n";
      const bool together = name.find("  ") != std::string::npos;
      ASSERT_TRUE(together);
      for (bool quick : {true, false}) {
        const dowody::Reading r = dowody::read(line, quick);
        ASSERT_EQ(r.faults.size(), 1u) << length << " " << at;
        EXPECT_NE(r.faults[0].message.find("blanks together at column " + std::to_string(24 + name.find("  "))),
                  std::string::npos)
            << r.faults[0].message;
      }
      name[at + 1] = 'b';  // then the blanks come one at a time, unless the pattern has two
      fields[dowody::kName] = name;
      EXPECT_EQ(dowody::read(join(fields) + "\r\n").valid(), name.find("  ") == std::string::npos)
          << length << " " << at;
    }
}

// "O" is written for one VAT code only, whose text is "OP"; "T" for every
// other, whose text the host may give as it likes.
TEST(DowodyReader, KindAndVatText) {
  struct Case {
    const char* kind;
    const char* vat;
    bool sound;
  };
  for (const Case& c :
       {Case{"O", "OP", true}, Case{"T", "OP", true}, Case{"T", "23", true}, Case{"T", "", true},
        Case{"O", "23", false}, Case{"O", "op", false}, Case{"O", "OP ", false}, Case{"O", "", false}}) {
    SCOPED_TRACE(std::string(c.kind) + " with " + c.vat);
    std::vector<std::string> fields = goodFields();
    fields[dowody::kKind] = c.kind;
    fields[dowody::kVat] = c.vat;
    const std::vector<std::string> verdict = described(dowody::read(join(fields) + "\r\n"));
    EXPECT_EQ(verdict.empty(), c.sound);
    if (!c.sound) {
      EXPECT_EQ(verdict.size(), 1u);
    }
  }
}

TEST(DowodyReader, LinesThatDoNotSplitIntoTheirFields) {
  std::vector<std::string> colon = goodFields();
  colon[dowody::kName] = "Kawa: mielona";
  const std::string longLine = join(goodFields()) + std::string(dowody::kLongestLine, 'x');
  const std::string file = "\r\n" + join(colon) + "\r\n" + "A\x01:B" + "\r\n" + longLine + "\n";
  EXPECT_EQ(
      described(dowody::read(file)),
      (std::vector<std::string>{
          "line 1: is empty; every line holds the 18 fields of an item",
          "line 2: has 18 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked",
          "line 3: has 1 colon, not 17; its fields are not checked",
          "line 3: control byte 0x01 at column 2",
          "line 4: ends with LF alone; every line ends with CR LF",
          "line 4: is " + std::to_string(longLine.size()) + " bytes long; the export writes no line longer than 846",
          "line 4, field 18 (empty): \"" + std::string(40, 'x') + "…\" (846 bytes): the field is empty in the format",
      }));
}

TEST(DowodyReader, LineEndsOfCrAlone) {
  const std::string good = join(goodFields());
  // Lines ended by CR alone are lines of their own, each named, and the file so.
  const std::string file = good + "\r" + good + "\r\r\n" + good + "\r";
  const dowody::Reading r = dowody::read(file);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].end, LineEnd::CrAlone);
  EXPECT_EQ(r.lines[1].end, LineEnd::CrAlone);
  EXPECT_EQ(r.lines[2].end, LineEnd::CrLf);
  EXPECT_EQ(r.lines[2].text, "");
  EXPECT_EQ(r.lines[3].end, LineEnd::Cr);
  EXPECT_EQ(r.lines[3].offset, 2 * good.size() + 4);
  EXPECT_EQ(described(r), (std::vector<std::string>{
                              "line 1: ends with CR without LF; every line ends with CR LF",
                              "line 2: ends with CR without LF; every line ends with CR LF",
                              "line 3: is empty; every line holds the 18 fields of an item",
                              "line 4: ends with CR and the file ends there: the LF of its line end is missing",
                          }));
  EXPECT_EQ(dowody::summary(r, "D.TXT"), "D.TXT: 4 lines, 4 faults in 4 lines; 3 lines end with CR without LF");
  EXPECT_FALSE(r.wholeLines());
}

// What a reading is, in a form two readings can be compared in.
std::string transcript(const dowody::Reading& r) {
  std::string out;
  for (const dowody::Line& l : r.lines)
    out += std::to_string(l.number) + "@" + std::to_string(l.offset) + "+" + std::to_string(l.length) + "/" +
           std::to_string(static_cast<int>(l.end)) + "/" + std::to_string(l.colons) + ":" + std::string(l.text) + "\n";
  return out + dowody::faultList(r) + dowody::summary(r, "F");
}

// The same file fed in pieces of every size reads as it reads whole, a line
// longer than the reader keeps included.
TEST(DowodyReader, PiecesReadAsTheWhole) {
  const std::string good = join(goodFields());
  std::string longLine(dowody::kKeptLine + 100, 'x');
  longLine[10] = ':';
  longLine[dowody::kKeptLine + 50] = '\x01';
  const std::string file = good + "\r\n" + good + "\r" + longLine + "\r\n\r\n" + good + "\n" + "a:b\r";
  const dowody::Reading whole = dowody::read(file);
  ASSERT_EQ(whole.lines.size(), 6u);
  EXPECT_TRUE(whole.lines[2].cut());
  EXPECT_EQ(whole.lines[2].length, longLine.size());
  EXPECT_EQ(whole.lines[2].text.size(), dowody::kKeptLine);
  EXPECT_EQ(whole.lines[2].colons, 1u);
  EXPECT_EQ(described(whole)[1], "line 3: is 65636 bytes long; the export writes no line longer than 846");
  EXPECT_EQ(described(whole)[3], "line 3: control byte 0x01 at column 65587");

  for (std::size_t size : {1u, 2u, 7u, 85u, 86u, 4096u, 65536u}) {
    SCOPED_TRACE(size);
    dowody::Reading pieces;
    pieces.bytes = file;
    struct Keep : dowody::LineSink {
      dowody::Reading& r;
      explicit Keep(dowody::Reading& r) : r(r) {}
      void line(const dowody::Line& l, const dowody::Fields&, std::span<const Fault>) override {
        dowody::Line kept = l;
        kept.text = r.bytes.substr(l.offset, l.text.size());
        EXPECT_EQ(kept.text, l.text);
        r.lines.push_back(kept);
      }
    } keep(pieces);
    dowody::Reader reader(keep);
    for (std::size_t at = 0; at < file.size(); at += size) reader.feed(std::string_view(file).substr(at, size));
    reader.finish();
    pieces.faults = reader.listed();
    pieces.tally = reader.tally();
    EXPECT_EQ(transcript(pieces), transcript(whole));
  }
}

TEST(DowodyReader, FaultsBeyondTheListedOnesAreCounted) {
  std::string file;
  for (int i = 0; i < 1200; ++i) file += "x\r\n";
  const dowody::Reading r = dowody::read(file);
  EXPECT_EQ(r.faults.size(), dowody::kFaultsListed);
  EXPECT_EQ(r.faults.back().line, 1000u);
  EXPECT_EQ(r.tally.faults, 1200u);
  EXPECT_EQ(dowody::summary(r, "D.TXT"),
            "D.TXT: 1200 lines, 1200 faults in 1200 lines (the first 1000 listed, 200 more not)");
  std::vector<std::string> undated = goodFields();
  undated[dowody::kDate] = "00000000";
  EXPECT_EQ(
      dowody::summary(dowody::read(join(undated) + "\r\n" + join(goodFields()) + "\r\n" + join(undated) + "\r\n"), "D"),
      "D: 3 lines, no faults; 2 lines without a date");
}

TEST(DowodyView, TableCsvAndJson) {
  std::vector<std::string> bad = goodFields();
  bad[dowody::kPrice] = "1,5";
  bad[dowody::kTextB] = "a,\"b\"";
  const std::string file = join(goodFields()) + "\r\n" + join(bad) + "\r\n" + "x:y\r\n\r\n" + join(goodFields()) +
                           ":z:\x01\r\n";
  const dowody::Reading r = dowody::read(file);

  EXPECT_EQ(
      dowody::table(r),
      "line│firm│date    │text A│text C│name              │O/T│price│8│text B│quantity│VAT│number   │+│V/D│branch│2│17│18\n"
      "    ┼────┼────────┼──────┼──────┼──────────────────┼───┼─────┼─┼──────┼────────┼───┼─────────┼─┼───┼──────┼─┼──┼──\n"
      "  1 │ZAKL│20160414│K-100 │X7    │Kawa mielona 250 g│T  │12.34│ │B2    │   2.500│ZW │FV 7/2016│+│V  │01    │2│  │\n"
      "  2!│ZAKL│20160414│K-100 │X7    │Kawa mielona 250 g│T  │  1,5│ │a,\"b\" │   2.500│ZW │FV 7/2016│+│V  │01    │2│  │\n"
      "  3!│2 fields: x:y\n"
      "  4!│(empty)\n"
      "  5!│20 fields: ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2:::z:\\x01\n");
  EXPECT_EQ(
      dowody::faultList(r),
      "line 2, field 7 (price): \"1,5\": a price with two decimals (such as 12.34) expected\n"
      "line 3: has 1 colon, not 17; its fields are not checked\n"
      "line 4: is empty; every line holds the 18 fields of an item\n"
      "line 5: has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked\n"
      "line 5: control byte 0x01 at column 87\n");
  EXPECT_EQ(dowody::summary(r, "DOWODY.TXT"), "DOWODY.TXT: 5 lines, 5 faults in 4 lines");
  EXPECT_EQ(dowody::summary(dowody::read(join(goodFields()) + "\r\n"), "D.TXT"), "D.TXT: 1 line, no faults");

  // CSV: every row 21 cells, the excess of a long line in the 18th.
  const std::string csv = dowody::csv(r);
  EXPECT_EQ(csv,
            "line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18,faults,"
            "warnings\r\n"
            "1,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,,,\r\n"
            "2,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,\"1,5\",,\"a,\"\"b\"\"\",2.500,ZW,FV 7/2016,+,V,01,2,,,"
            "\"field 7 (price): \"\"1,5\"\": a price with two decimals (such as 12.34) expected\",\r\n"
            "3,x,y,,,,,,,,,,,,,,,,,\"has 1 colon, not 17; its fields are not checked\",\r\n"
            "4,,,,,,,,,,,,,,,,,,,is empty; every line holds the 18 fields of an item,\r\n"
            "5,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,:z:\\x01,"
            "\"has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked\n"
            "control byte 0x01 at column 87\",\r\n");

  const nlohmann::json j = nlohmann::json::parse(dowody::json(r, "DOWODY.TXT"));
  EXPECT_EQ(j["file"], "DOWODY.TXT");
  EXPECT_EQ(j["bytes"], file.size());
  EXPECT_EQ(j["valid"], false);
  EXPECT_EQ(j["faultCount"], 5);
  EXPECT_EQ(j["linesWithFaults"], 4);
  ASSERT_EQ(j["lines"].size(), 5u);
  EXPECT_EQ(j["lines"][0]["fields"][4], "Kawa mielona 250 g");
  EXPECT_EQ(j["lines"][0]["faults"].size(), 0u);
  EXPECT_EQ(j["lines"][1]["fields"][8], "a,\"b\"");
  ASSERT_EQ(j["lines"][1]["faults"].size(), 1u);
  EXPECT_EQ(j["lines"][1]["faults"][0]["field"], 7);
  EXPECT_EQ(j["lines"][1]["faults"][0]["name"], "price");
  EXPECT_EQ(j["lines"][2]["fields"].size(), 2u);
  EXPECT_TRUE(j["lines"][2]["faults"][0]["field"].is_null());
  EXPECT_EQ(j["lines"][4]["fields"].size(), 20u);
  EXPECT_EQ(j["lines"][4]["fields"][19], "\x01");
  const nlohmann::json empty = nlohmann::json::parse(dowody::json(dowody::read(""), "E"));
  EXPECT_EQ(empty["lines"].size(), 0u);
  EXPECT_EQ(empty["valid"], true);
}

// Every byte can be told back from how it is shown: a backslash is escaped, so
// the text \x0D and a control byte differ, and each byte above 0x7F is its
// own character.
TEST(DowodyView, BytesShownAndLongCellsCut) {
  EXPECT_EQ(dowody::shown("Łódź"_mz + std::string("\x01\xB0:\\x01\x7F\xF8\xFD\xFF")),
            "Łódź\\x01░:\\\\x01\\x7F°²\u00A0");
  std::set<char32_t> characters;
  for (int b = 0x80; b < 0x100; ++b) characters.insert(dowody::codePoint(static_cast<unsigned char>(b)));
  EXPECT_EQ(characters.size(), 128u);
  EXPECT_EQ(characters.count(0), 0u);
  for (const mazovia::Letter& l : mazovia::kLetters) EXPECT_EQ(dowody::codePoint(l.mazovia), l.code);

  std::vector<std::string> fields = goodFields();
  fields[dowody::kName] = std::string(50, 'N');
  const std::string t = dowody::table(dowody::read(join(fields) + "\r\n"));
  EXPECT_NE(t.find("│" + std::string(29, 'N') + "…│"), std::string::npos) << t;
  EXPECT_EQ(dowody::table(dowody::read("")), "");

  fields[dowody::kName] = "a\\x0Db\x01";
  const std::string file = join(fields) + "\r\n";
  const dowody::Reading r = dowody::read(file);
  EXPECT_NE(dowody::table(r).find("│a\\\\x0Db\\x01│"), std::string::npos) << dowody::table(r);
  EXPECT_NE(dowody::csv(r).find(",a\\\\x0Db\\x01,"), std::string::npos) << dowody::csv(r);
  EXPECT_EQ(nlohmann::json::parse(dowody::json(r, "D"))["lines"][0]["fields"][4], "a\\x0Db\x01");
}

}  // namespace

namespace {

// A text in UTF-8 as Mazovia, or as Windows-1250 bytes (its Polish letters).
std::string as1250(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = mazovia::decodeUtf8(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    for (const mazovia::Letter& l : mazovia::kLetters)
      if (l.code == c) out += static_cast<char>(l.cp1250);
  }
  return out;
}

std::string lineWithName(const std::string& name) {
  std::vector<std::string> fields = goodFields();
  fields[dowody::kName] = name;
  return join(fields) + "\r\n";
}

// Every Polish letter, small and capital.
constexpr const char* kPangram = "Zażółć gęślą jaźń; ŻÓŁĆ GĘŚLĄ JAŹŃ, ÓSMY ŁAD";

// A text in UTF-8 in any of the Mazovia code page's characters, as Mazovia.
std::string asMazovia(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = mazovia::decodeUtf8(utf8, i);
    for (unsigned b = 0; b < 256; ++b)
      if (dowody::codePoint(static_cast<unsigned char>(b)) == c) {
        out += static_cast<char>(b);
        break;
      }
  }
  return out;
}

std::string lineWith(std::size_t field, const std::string& text) {
  std::vector<std::string> fields = goodFields();
  fields[field] = text;
  return join(fields) + "\r\n";
}

std::size_t warnings(const std::string& file, bool quick) { return dowody::read(file, quick).tally.warnings; }

}  // namespace

// A file saved again by an editor: each sign named once, on its first line,
// as a warning; the file stays sound.
TEST(DowodyReader, SignsOfAResavedFile) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf8 = lineWithName("Mąka");  // the UTF-8 bytes, as they came from the source
  const std::string cp1250 = lineWithName(as1250("Mąka żytnia"));
  const std::string good = join(goodFields()) + "\r\n";
  const std::string shortFirm = lineWith(dowody::kFirm, "ZA");  // room for the mark's three bytes
  std::string pangram;
  ASSERT_TRUE(mazovia::fromUtf8(kPangram, pangram));
  const std::string mazovia = lineWithName(pangram);

  struct Case {
    std::string file;
    std::vector<std::string> verdict;
  };
  const std::string again = ": was the file saved again by an editor?";
  const std::string mark =
      "warning: line 1, field 1: the file begins with a UTF-8 byte-order mark, which is read as the first bytes of "
      "the firm" +
      again;
  const Case cases[] = {
      {mazovia + mazovia, {}},
      {good + lineWithName("Caf\x82 \xF8\xFD \xC9\xCD\xBB \x7F\xFF \xC4 \xC5"), {}},  // the rest of the code page
      {bom + shortFirm + bom + shortFirm,
       {mark, "warning: line 2, field 1: the texts look like UTF-8, not Mazovia" + again}},
      {good + utf8 + utf8 + lineWithName(kPangram),
       {"warning: line 2, field 5: the texts look like UTF-8, not Mazovia" + again}},
      {mazovia + cp1250 + lineWithName(as1250(kPangram)),
       {"warning: line 2, field 5: the texts look like Windows-1250, not Mazovia" + again}},
      {bom + lineWith(dowody::kFirm, "") + lineWithName(kPangram) + lineWithName(as1250(kPangram)) + utf8 + cp1250,
       {mark, "warning: line 2, field 5: the texts look like UTF-8, not Mazovia" + again,
        "warning: line 3, field 5: the texts look like Windows-1250, not Mazovia" + again}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dowody::shown(c.file));
    const dowody::Reading r = dowody::read(c.file);
    EXPECT_EQ(described(r), c.verdict);
    EXPECT_TRUE(r.valid());
    EXPECT_EQ(r.tally.warnings, c.verdict.size());
  }
  // The mark before a firm of four bytes makes it longer than the export
  // writes it: a fault, and the mark's warning says why.
  EXPECT_EQ(described(dowody::read(bom + good)),
            (std::vector<std::string>{"line 1, field 1 (firm): \"∩╗┐ZAKL\": 7 bytes; the export writes at most 5 here",
                                      mark}));
  // A sign at every place of a line: the line is looked at 16 bytes, then a
  // word, then a byte at a time.
  for (std::size_t at = 0; at < 40; ++at) {
    for (const std::string& word :
         {"ka" + std::string("\xC5\x82"), "ka" + as1250("ł") + "a", "ka" + as1250("ź"), "KA" + as1250("Ś") + "A"}) {
      SCOPED_TRACE(std::to_string(at) + " " + dowody::shown(word));
      for (std::size_t field : {dowody::kName, dowody::kVat}) {
        const std::string line = lineWith(field, std::string(at, '-') + word);
        EXPECT_EQ(warnings(line, true), 1u);
        EXPECT_EQ(warnings(line, false), 1u);
      }
    }
  }
  // Every Polish letter in UTF-8 and in Windows-1250, each alone in a word of
  // ASCII letters of its case, is a sign; in Mazovia none is.
  for (const mazovia::Letter& l : mazovia::kLetters) {
    if (l.code == U'«' || l.code == U'»') continue;
    std::string letter;
    utf8::append(letter, l.code);
    SCOPED_TRACE(letter);
    const bool capital = l.code == U'Ą' || l.code == U'Ć' || l.code == U'Ę' || l.code == U'Ł' || l.code == U'Ń' ||
                         l.code == U'Ó' || l.code == U'Ś' || l.code == U'Ź' || l.code == U'Ż';
    const std::string before = capital ? "AB" : "ab", after = capital ? "CD" : "cd";
    EXPECT_EQ(warnings(lineWithName(before + letter + after), true), 1u);
    const std::string inMazovia = lineWithName(before + std::string(1, static_cast<char>(l.mazovia)) + after);
    EXPECT_EQ(warnings(inMazovia, true), 0u);
    EXPECT_EQ(warnings(inMazovia, false), 0u);
    bool alsoMazovia = false;
    for (const mazovia::Letter& m : mazovia::kLetters) alsoMazovia |= m.mazovia == l.cp1250;
    // Four letters' bytes in Windows-1250 are Polish letters in Mazovia too,
    // and Ż's is the list's mark »: those say nothing.
    EXPECT_EQ(warnings(lineWithName(before + as1250(letter) + after), true), alsoMazovia ? 0u : 1u);
  }
}

// Real words, each in the three forms a file may hold it: written from
// Mazovia records (never a warning), and saved again by an editor as UTF-8
// or as Windows-1250 (a warning, on the line and in the field it stands in).
// Among them Mazovia's own texts with the bytes Windows-1250 gives Polish
// letters (µ ± ≤ Ω î ƒ, box drawing) beside letters, and a Windows-1250
// letter at a word's end before the field's colon.
TEST(DowodyReader, WordsInEachEncoding) {
  struct Case {
    const char* text;    // UTF-8, as a person reads it
    std::size_t field;   // where it stands
    bool in1250 = true;  // Windows-1250 bytes of it are a sign
  };
  const Case cases[] = {
      {"Poznań", dowody::kName},
      {"Poznań", dowody::kNumber},  // before the colon of field 12
      {"FV 7/Poznań", dowody::kNumber},
      {"Łódź", dowody::kTextC},
      {"Gdańsk", dowody::kTextC},
      {"Kraków", dowody::kName},
      {"Wrocław", dowody::kName},
      {"Mąka żytnia", dowody::kName},
      {"Żółta kreda", dowody::kName},
      {"Źródło", dowody::kName},
      {"pięć sztuk", dowody::kName},
      {"Ćwiczenia", dowody::kName},
      {"GĘŚ", dowody::kName},
      {"ŚRUBY M6", dowody::kName},
      {"łyżka", dowody::kName},
      {"Zażółć gęślą jaźń", dowody::kName},
      {"Mazowsze", dowody::kName, false},  // no Polish letter
      {"Świętość", dowody::kName},
      {"Łaźnia", dowody::kName},
      {"ŁAŹNIA", dowody::kName, false},  // Ł and Ź: their bytes are Mazovia's Ó and Ą
  };
  const std::string again = ": was the file saved again by an editor?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string inMazovia;
    ASSERT_TRUE(mazovia::fromUtf8(c.text, inMazovia));
    for (bool quick : {true, false}) {
      EXPECT_EQ(warnings(lineWith(c.field, inMazovia), quick), 0u);
      const bool polish = std::string_view(c.text) != "Mazowsze";
      const dowody::Reading utf8 = dowody::read(lineWith(c.field, c.text), quick);
      ASSERT_EQ(utf8.warnings.size(), polish ? 1u : 0u);
      if (polish) {
        EXPECT_EQ(dowody::describe(utf8.warnings[0]), "warning: line 1, field " + std::to_string(c.field + 1) +
                                                          ": the texts look like UTF-8, not Mazovia" + again);
      }
      const dowody::Reading cp1250 = dowody::read(lineWith(c.field, as1250(c.text)), quick);
      ASSERT_EQ(cp1250.warnings.size(), c.in1250 ? 1u : 0u);
      if (c.in1250) {
        EXPECT_EQ(dowody::describe(cp1250.warnings[0]), "warning: line 1, field " + std::to_string(c.field + 1) +
                                                            ": the texts look like Windows-1250, not Mazovia" + again);
      }
    }
  }
  // Mazovia's own texts that hold the bytes of Windows-1250's letters: none is
  // a sign, in any field of text.
  for (const char* text : {"Filtr 10µm",     "Maître", "R±5",          "R±5%",   "≤5 kg",  "Kondensator 10µF",
                           "Opornik 4,7kΩ",  "MΩ",     "ƒ(x)",         "µm",     "µF",     "Crème brûlée",
                           "Café",           "Müller", "╔═╗║Kawa║╚═╝", "│Kawa│", "─┼─ 10", "Tabela ┤A├",
                           "KAWA ╤ HERBATA", "α≈β"}) {
    SCOPED_TRACE(text);
    const std::string inMazovia = asMazovia(text);
    for (std::size_t field : {dowody::kName, dowody::kTextA, dowody::kVat}) {
      if (inMazovia.size() > dowody::kFields[field].longest) continue;
      EXPECT_EQ(warnings(lineWith(field, inMazovia), true), 0u);
      EXPECT_EQ(warnings(lineWith(field, inMazovia), false), 0u);
    }
  }
}

// Warnings in every view: the table's mark, a CSV cell, the JSON; the summary
// counts them.
TEST(DowodyView, Warnings) {
  std::vector<std::string> day = goodFields(), both = goodFields();
  day[dowody::kDate] = "20160230";
  both[dowody::kDate] = "20160000";
  both[dowody::kPrice] = "+1.00";
  const std::string file = join(goodFields()) + "\r\n" + join(day) + "\r\n" + join(both) + "\r\n";
  const dowody::Reading r = dowody::read(file);
  EXPECT_EQ(described(r),
            (std::vector<std::string>{
                "warning: line 2, field 2: 20160230 is not a calendar day: the host's date of the document",
                "warning: line 3, field 2: 20160000 is not a calendar day: the host's date of the document",
                "line 3, field 7 (price): \"+1.00\": the export writes no plus sign before a price"}));
  EXPECT_EQ(dowody::summary(r, "D"), "D: 3 lines, 1 fault in 1 line, 2 warnings in 2 lines");
  std::vector<std::string> sound = {dowody::summary(dowody::read(join(day) + "\r\n"), "D")};
  EXPECT_EQ(sound, std::vector<std::string>{"D: 1 line, no faults, 1 warning in 1 line"});

  const std::string t = dowody::table(r);
  EXPECT_NE(t.find("\n  1 │"), std::string::npos) << t;
  EXPECT_NE(t.find("\n  2?│"), std::string::npos) << t;
  EXPECT_NE(t.find("\n  3!│"), std::string::npos) << t;

  const std::string csv = dowody::csv(r);
  EXPECT_NE(csv.find(",,,,field 2 (date): 20160230 is not a calendar day: the host's date of the document\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(",,,\"field 7 (price): \"\"+1.00\"\": the export writes no plus sign before a price\","
                     "field 2 (date): 20160000 is not a calendar day: the host's date of the document\r\n"),
            std::string::npos)
      << csv;

  const nlohmann::json j = nlohmann::json::parse(dowody::json(r, "D"));
  EXPECT_EQ(j["warningCount"], 2);
  EXPECT_EQ(j["linesWithWarnings"], 2);
  EXPECT_EQ(j["valid"], false);
  EXPECT_EQ(j["lines"][0]["warnings"].size(), 0u);
  ASSERT_EQ(j["lines"][1]["warnings"].size(), 1u);
  EXPECT_EQ(j["lines"][1]["warnings"][0]["field"], 2);
  EXPECT_EQ(j["lines"][1]["warnings"][0]["name"], "date");
  EXPECT_EQ(j["lines"][1]["warnings"][0]["message"], "20160230 is not a calendar day: the host's date of the document");
  EXPECT_EQ(j["lines"][1]["faults"].size(), 0u);
  EXPECT_EQ(j["lines"][2]["faults"].size(), 1u);
  EXPECT_EQ(j["lines"][2]["warnings"].size(), 1u);
}

// The listing stops at exactly kFaultsListed, also inside a line: here line
// 1,000 carries two faults and only its first is listed.
TEST(DowodyReader, ListingStopsInsideALine) {
  std::string file;
  for (int i = 1; i < 1000; ++i) file += "x\r\n";
  file += "x\n";  // LF alone and no colon
  file += "y\r\n";
  const dowody::Reading r = dowody::read(file);
  ASSERT_EQ(r.faults.size(), 1000u);
  EXPECT_EQ(dowody::describe(r.faults[998]), "line 999: has 0 colons, not 17; its fields are not checked");
  EXPECT_EQ(dowody::describe(r.faults[999]), "line 1000: ends with LF alone; every line ends with CR LF");
  EXPECT_EQ(r.tally.faults, 1002u);
  EXPECT_EQ(dowody::summary(r, "D"), "D: 1001 lines, 1002 faults in 1001 lines (the first 1000 listed, 2 more not)");
}

// A line longer than the reader keeps: its colons and control bytes beyond
// the kept 64 KiB are counted, and the first one placed, at the cut and far
// from it, whatever the pieces the file comes in.
TEST(DowodyReader, BeyondTheKeptBytesOfALine) {
  constexpr std::size_t kKept = dowody::kKeptLine;
  struct Case {
    std::vector<std::pair<std::size_t, char>> bytes;  // at (from 0) in a line of kKept + 1000 'x'
    std::vector<std::string> verdict;                 // after "is 66536 bytes long"
  };
  const Case cases[] = {
      {{{kKept + 500, ':'}}, {"has 1 colon, not 17; its fields are not checked"}},
      {{{10, ':'}, {kKept, ':'}, {kKept + 999, ':'}}, {"has 3 colons, not 17; its fields are not checked"}},
      {{{kKept - 1, ':'}, {kKept, '\x02'}},
       {"has 1 colon, not 17; its fields are not checked", "control byte 0x02 at column 65537"}},
      {{{99, '\x01'}, {kKept + 10, '\x02'}},
       {"has 0 colons, not 17; its fields are not checked",
        "control byte 0x01 at column 100, and 1 more control byte"}},
      {{{kKept - 1, '\x01'}, {kKept, '\x02'}},
       {"has 0 colons, not 17; its fields are not checked",
        "control byte 0x01 at column 65536, and 1 more control byte"}},
      {{{kKept, '\0'}, {kKept + 1, ':'}, {kKept + 700, '\x1F'}, {kKept + 999, '\x1F'}},
       {"has 1 colon, not 17; its fields are not checked", "a NUL byte at column 65537, and 2 more control bytes"}},
      {{{kKept + 300, '\x1F'}, {kKept + 400, ':'}, {kKept + 600, '\x01'}},
       {"has 1 colon, not 17; its fields are not checked",
        "control byte 0x1F at column 65837, and 1 more control byte"}},
  };
  for (const Case& c : cases) {
    std::string line(kKept + 1000, 'x');
    for (const auto& [at, byte] : c.bytes) line[at] = byte;
    const std::string file = line + "\r\n";
    std::vector<std::string> want = {"line 1: is 66536 bytes long; the export writes no line longer than 846"};
    for (const std::string& v : c.verdict) want.push_back("line 1: " + v);
    for (std::size_t piece :
         {file.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}, kKept - 1, kKept, kKept + 1}) {
      SCOPED_TRACE(std::to_string(c.bytes.front().first) + " in pieces of " + std::to_string(piece));
      struct Count : dowody::LineSink {
        std::uint64_t colons = 0;
        void line(const dowody::Line& l, const dowody::Fields&, std::span<const Fault>) override { colons = l.colons; }
      } count;
      dowody::Reader reader(count);
      for (std::size_t at = 0; at < file.size(); at += piece) reader.feed(std::string_view(file).substr(at, piece));
      reader.finish();
      std::vector<std::string> got;
      for (const Fault& f : reader.listed()) got.push_back(dowody::describe(f));
      EXPECT_EQ(got, want);
      std::uint64_t colons = 0;
      for (const auto& b : c.bytes) colons += b.second == ':';
      EXPECT_EQ(count.colons, colons);
    }
  }
}

namespace {

// The separators of a table's text line, by character.
std::vector<std::size_t> separators(std::string_view row) {
  std::vector<std::size_t> at;
  std::size_t column = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
    if (row.substr(i, 3) == "│" || row.substr(i, 3) == "┼") at.push_back(column);
    ++column;
  }
  return at;
}

std::vector<std::string> rows(const std::string& table) {
  std::vector<std::string> out;
  for (std::size_t at = 0, end; at < table.size(); at = end + 1) {
    end = table.find('\n', at);
    out.push_back(table.substr(at, end - at));
  }
  return out;
}

}  // namespace

// A table of 1,000 short lines: every row's number is its line's, right under
// the head, and every row's columns where the head has them (the number is
// counted on digit by digit from row to row).
TEST(DowodyView, TableOfAThousandLines) {
  std::string file;
  for (int i = 1; i <= 1000; ++i)
    file += "Z:20160414:a:b:c:T:1.00::d:1.000:ZW:" + std::to_string(i % 7) + ":+:V:1:2::\r\n";
  const std::vector<std::string> table = rows(dowody::table(dowody::read(file)));
  ASSERT_EQ(table.size(), 1002u);
  EXPECT_EQ(table[0].substr(0, 15), " line│firm│");
  const std::vector<std::size_t> head = separators(table[0]);
  EXPECT_EQ(separators(table[1]), head);
  for (std::size_t i = 1; i <= 1000; ++i) {
    SCOPED_TRACE(i);
    std::string number = std::to_string(i);
    number = std::string(4 - number.size(), ' ') + number + " │Z   │20160414│";
    EXPECT_EQ(table[i + 1].substr(0, number.size()), number);
    EXPECT_EQ(separators(table[i + 1]), head);
  }
}

// A table larger than the output's buffer goes out as it is made: its first
// bytes reach the file before the output is flushed, and the file is the
// table.
TEST(DowodyView, LargeTableWrittenAsItIsMade) {
  std::string file;
  for (int i = 1; i <= 2000; ++i) file += join(goodFields()) + "\r\n";
  const dowody::Reading r = dowody::read(file);
  const std::string whole = dowody::table(r);
  ASSERT_GT(whole.size(), 2u * 65536);

  const char* const path = "large-table.out";
  std::FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);  // what the output writes is in the file
  {
    dowody::TableMeasure measure;
    dowody::Reader first(measure, false);
    first.feed(file);
    first.finish();
    dowody::Output out(f);
    dowody::TableWriter writer(out, measure.widths());
    dowody::Reader reader(writer);
    const std::string_view half = std::string_view(file).substr(0, file.size() / 2);
    reader.feed(half);
    EXPECT_GE(std::filesystem::file_size(path), 65536u) << "the rows are kept, not written out";
    reader.feed(std::string_view(file).substr(half.size()));
    reader.finish();
    EXPECT_TRUE(out.flush());
  }
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(path);
  EXPECT_EQ(written, whole);
}
