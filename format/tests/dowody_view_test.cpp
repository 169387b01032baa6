// The narrow table, merdal-check's default: within 79 characters whatever the
// file holds, its columns where the head has them and as wide as their widest
// cells, and the fields at fault named with their texts.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "support/utf8.h"

namespace {

std::string narrowTable(const std::string& file) {
  dowody::TableMeasure measure(dowody::TableForm::Narrow);
  {
    dowody::Reader reader(measure, false);
    reader.feed(file);
    reader.finish();
  }
  std::string text;
  dowody::Output out(text);
  dowody::TableWriter writer(out, measure.widths());
  dowody::Reader reader(writer);
  reader.feed(file);
  reader.finish();
  out.text();
  return text;
}

std::vector<std::string> rowsOf(const std::string& table) {
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; at < table.size(); at = end + 1) {
    end = table.find('\n', at);
    rows.push_back(table.substr(at, end - at));
  }
  return rows;
}

// The characters at which a row has its column separators (│ or ┼).
std::vector<std::size_t> separators(const std::string& row) {
  std::vector<std::size_t> at;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
    if (row.compare(i, 3, "│") == 0 || row.compare(i, 3, "┼") == 0) at.push_back(chars);
    ++chars;
  }
  return at;
}

const char* const kGood = "ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::";

// Every row within 79 characters, and (`aligned`: for texts without the
// box-drawing bytes of the code page) a row of the 18 fields with its
// separators where the head has them (a row shown as it is has one).
void expectFits(const std::string& file, bool aligned) {
  const std::string table = narrowTable(file);
  const std::vector<std::string> rows = rowsOf(table);
  ASSERT_GE(rows.size(), 2u) << table;
  const std::vector<std::size_t> head = separators(rows[0]);
  ASSERT_EQ(head.size(), 4u) << rows[0];
  EXPECT_EQ(separators(rows[1]), head);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_LE(utf8::characters(rows[i]), dowody::kNarrowWidth);
    const std::vector<std::size_t> at = separators(rows[i]);
    if (aligned && i > 1 && at.size() > 1) {
      ASSERT_GE(at.size(), head.size());
      EXPECT_EQ(std::vector<std::size_t>(at.begin(), at.begin() + 4), head);
    }
  }
}

TEST(NarrowTable, FitsWhateverTheFileHolds) {
  const std::string longText(300, 'n');
  const std::string controls(40, '\x01');  // each shown as \x01, four characters
  const std::string mazovia(200, '\xA4');  // ą
  const std::vector<std::string> files = {
      std::string(kGood) + "\r\n",
      // A number, a date and a name far beyond anything the export writes.
      "ZAKL:" + longText + ":K-100:X7:" + longText + ":T:12.34::B2:2.500:ZW:" + longText + ":+:V:01:2::\r\n",
      // Every field at fault, each text long, its bytes shown four times wider.
      controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls +
          ":" + controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls + ":" +
          controls + ":" + controls + ":" + controls + ":" + controls + ":" + controls + "\r\n",
      // Letters beyond ASCII, a line shown as it is, an empty line, LF alone.
      "ZAKL:20160414:" + mazovia + ":X7:" + mazovia + ":T:12.34::B2:2.500:ZW:" + mazovia + ":+:V:01:2::\r\n" +
          longText + ":" + controls + mazovia + "\r\n\r\n" + kGood + "\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 80));
    expectFits(file, true);
  }
}

// Lines of random fields (bytes of every kind, lengths from none to beyond a
// line's limit, any number of fields), many at once: the table still fits.
TEST(NarrowTable, FitsRandomLines) {
  std::mt19937 random(36);
  for (int round = 0; round < 200; ++round) {
    std::string file;
    const int lines = 1 + static_cast<int>(random() % 30);
    for (int l = 0; l < lines; ++l) {
      const bool record = random() % 4 != 0;
      const std::size_t fields = record ? dowody::kFieldCount : random() % 25;
      for (std::size_t f = 0; f < fields; ++f) {
        if (f > 0) file += ':';
        const std::size_t length = random() % 8 == 0 ? random() % 1200 : random() % 12;
        for (std::size_t i = 0; i < length; ++i) {
          char c = static_cast<char>(random() % 256);
          if (c == ':' || c == '\n' || c == '\r') c = 'x';
          file += c;
        }
      }
      file += random() % 10 == 0 ? "\n" : "\r\n";
    }
    SCOPED_TRACE(round);
    expectFits(file, false);
  }
}

// Each column as wide as its widest cell (the number, the date, the name);
// the last column takes the rest, and names each field at fault with its text,
// a fault of the line as a whole by its words.
TEST(NarrowTable, ColumnsOfTheirWidestCellsAndTheFieldsAtFault) {
  const std::string file = std::string(kGood) + "\r\n" +
                           "ZAKL:20160415:H-7:-:Herbata:T:12.3::szt:2.5:ZW:PA 12/2016:+:D:01:2::\r\n" +
                           "ZAKL:20160230:H-7:-:bia\xB3" + "a:T:1.00::szt:1.000:ZW:P 1:+:D:01:2::\r\n" + "x:y\r\n" +
                           kGood + "\n";
  const std::vector<std::string> rows = rowsOf(narrowTable(file));
  const std::vector<std::string> want = {
      "line│number    │date    │name              │at fault",
      "    ┼──────────┼────────┼──────────────────┼────────",
      "  1 │FV 7/2016 │20160414│Kawa mielona 250 g│",
      "  2!│PA 12/2016│20160415│Herbata           │7 price: 12.3; 10 quantity: 2.5",
      "  3?│P 1       │20160230│bia│a             │2 date: 20160230; 5 name: bia│a",
      "  4!│2 fields: x:y",
      "  5!│FV 7/2016 │20160414│Kawa mielona 250 g│ends with LF alone; every line end…",
  };
  EXPECT_EQ(rows, want);
}

}  // namespace
