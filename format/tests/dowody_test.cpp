// The reader of DOWODY.TXT: lines, line ends and fields as a reader of the
// file sees them, each rule of a field with values it takes and values it
// names, and the views of a file.
#include <gtest/gtest.h>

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

std::vector<std::string> described(const dowody::Reading& r) {
  std::vector<std::string> out;
  for (const Fault& f : r.faults) out.push_back(dowody::describe(f));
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
  const dowody::Reading cut = dowody::read(good + "\r\nZAKL:2016");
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
  std::string fault;  // "" when the value is sound
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << "field " << c.field + 1 << " \"" << c.value << "\""; }

class DowodyFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DowodyFields, ValueTakenOrNamed) {
  const FieldCase& c = GetParam();
  std::vector<std::string> fields = goodFields();
  fields[c.field] = c.value;
  const dowody::Reading r = dowody::read(join(fields) + "\r\n");
  if (c.fault.empty()) {
    EXPECT_EQ(described(r), std::vector<std::string>{});
  } else {
    EXPECT_EQ(described(r), std::vector<std::string>{c.fault});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DowodyFields,
    ::testing::Values(
        FieldCase{dowody::kDate, "20160229", ""}, FieldCase{dowody::kDate, "20000229", ""},
        FieldCase{dowody::kDate, "2016041",
                  "line 1, field 2 (date): \"2016041\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "2016-4-1",
                  "line 1, field 2 (date): \"2016-4-1\" is not a date of eight digits (YYYYMMDD)"},
        FieldCase{dowody::kDate, "00000000", ""},  // the host could not read the date
        FieldCase{dowody::kDate, "20160001", "line 1, field 2 (date): \"20160001\" is not a date: there is no month 0"},
        FieldCase{dowody::kDate, "20160400",
                  "line 1, field 2 (date): \"20160400\" is not a date: month 4 of 2016 has no day 0"},
        FieldCase{dowody::kDate, "00000100",
                  "line 1, field 2 (date): \"00000100\" is not a date: month 1 of 0 has no day 0"},
        FieldCase{dowody::kDate, "20161341",
                  "line 1, field 2 (date): \"20161341\" is not a date: there is no month 13"},
        FieldCase{dowody::kDate, "21000229",
                  "line 1, field 2 (date): \"21000229\" is not a date: month 2 of 2100 has no day 29"},
        FieldCase{dowody::kDate, "20160431",
                  "line 1, field 2 (date): \"20160431\" is not a date: month 4 of 2016 has no day 31"},
        FieldCase{dowody::kKind, "O", ""},
        FieldCase{dowody::kKind, "o", "line 1, field 6 (O/T): \"o\": O or T expected"},
        FieldCase{dowody::kPrice, "-0.00", ""}, FieldCase{dowody::kQuantity, "-0.000", ""},
        FieldCase{dowody::kPrice, std::string(301, '9') + ".00", ""},
        FieldCase{dowody::kPrice, "12.3",
                  "line 1, field 7 (price): \"12.3\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "12,34",
                  "line 1, field 7 (price): \"12,34\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, ".50",
                  "line 1, field 7 (price): \".50\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "nan",
                  "line 1, field 7 (price): \"nan\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kPrice, "-inf",
                  "line 1, field 7 (price): \"-inf\": a price with two decimals (such as 12.34) expected"},
        FieldCase{dowody::kQuantity, "-2147483.648", ""},
        FieldCase{dowody::kQuantity, "2.50",
                  "line 1, field 10 (quantity): \"2.50\": a quantity with three decimals (such as 2.500) expected"},
        FieldCase{dowody::kPlus, "-", "line 1, field 13 (+): \"-\": + expected"}, FieldCase{dowody::kLetter, "D", ""},
        FieldCase{dowody::kLetter, "VD", "line 1, field 14 (V/D): \"VD\": V or D expected"},
        FieldCase{dowody::kTwo, "02", "line 1, field 16 (2): \"02\": 2 expected"},
        FieldCase{dowody::kEmpty8, " ", "line 1, field 8 (empty): \" \": the field is empty in the format"},
        FieldCase{dowody::kEmpty17, "x", "line 1, field 17 (empty): \"x\": the field is empty in the format"},
        FieldCase{dowody::kEmpty18, "\x1B\\",
                  "line 1, field 18 (empty): \"\\x1B\\\\\": the field is empty in the format"},
        // Texts: every byte from 0x20 up; columns count from 1.
        FieldCase{dowody::kFirm, "ŻÓŁW«»"_mz, ""},
        FieldCase{dowody::kName, "Caf\x82 \xF8\xFD \xC9\xCD\xBB \x7F\xFF", ""},
        FieldCase{dowody::kFirm, "A\tB", "line 1, field 1 (firm): control byte 0x09 at column 2"},
        FieldCase{dowody::kTextA, std::string("K\0-1\0", 5),
                  "line 1, field 3 (text A): a NUL byte at column 16, and 1 more control byte"},
        FieldCase{dowody::kVat, "\x1F\x01\x02",
                  "line 1, field 11 (VAT): control byte 0x1F at column 61, and 2 more control bytes"}));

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
          "line 4: is " + std::to_string(longLine.size()) + " bytes long; the export writes no line longer than 1024",
          "line 4, field 18 (empty): \"" + std::string(40, 'x') + "…\" (1024 bytes): the field is empty in the format",
      }));
}

TEST(DowodyReader, LineEndsOfCrAlone) {
  const std::string good = join(goodFields());
  // Lines ended by CR alone are lines of their own, each named, and the file so.
  const dowody::Reading r = dowody::read(good + "\r" + good + "\r\r\n" + good + "\r");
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
  EXPECT_EQ(described(whole)[1], "line 3: is 65636 bytes long; the export writes no line longer than 1024");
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

  // CSV: every row 20 cells, the excess of a long line in the 18th.
  const std::string csv = dowody::csv(r);
  EXPECT_EQ(csv,
            "line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18,faults\r\n"
            "1,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,,\r\n"
            "2,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,\"1,5\",,\"a,\"\"b\"\"\",2.500,ZW,FV 7/2016,+,V,01,2,,,"
            "\"field 7 (price): \"\"1,5\"\": a price with two decimals (such as 12.34) expected\"\r\n"
            "3,x,y,,,,,,,,,,,,,,,,,\"has 1 colon, not 17; its fields are not checked\"\r\n"
            "4,,,,,,,,,,,,,,,,,,,is empty; every line holds the 18 fields of an item\r\n"
            "5,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,:z:\\x01,"
            "\"has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked\n"
            "control byte 0x01 at column 87\"\r\n");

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
