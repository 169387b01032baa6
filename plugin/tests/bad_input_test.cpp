// Bad input from the host and the user: record texts that fill their room
// without a zero, amounts that are not numbers, extreme integers, empty and
// malformed dates, malformed "Opcje", out-of-range "Pytaj", more documents
// than the list can address, and texts holding the line's own separators.
// Expected values come from the host's own services where the host decides.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "host/host_values.h"
#include "standin/harness/export_scenario.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/fixture.h"
#include "support/mazovia.h"

namespace {

using harness::ExportScenario;
using harness::message;
using namespace talmor;

// The host's own services, called as the plug-in calls them.
struct HostServices {
  using Ordinal = host::Ordinal;
  static host::i32 ParseDate(const char* text, host::i16* y, host::i16* m, host::i16* d) {
    return harness::talmorEntry<Ordinal::ParseDate>()(text, y, m, d, 0);
  }
  static host::i32 CompareDates(const char* a, const char* b) {
    return harness::talmorEntry<Ordinal::CompareDates>()(a, b);
  }
  static std::string FormatDate(const char* text) {
    char out[13] = {};
    harness::talmorEntry<Ordinal::FormatDate>()(out, text);
    return out;
  }
  static std::string FormatVatRate(host::i16 code) {
    char out[260] = {};
    harness::talmorEntry<Ordinal::FormatVatRate>()(out, code);
    return out;
  }
  static double RoundAmount(double amount) {
    return harness::talmorEntry<Ordinal::RoundAmount>()(amount, host::kRoundToGrosze);
  }
  static double GrossFromNet(host::i16 code, double net) {
    return harness::talmorEntry<Ordinal::GrossFromNet>()(host::kGrossFromNetByRate, code, net);
  }
};

std::string printed(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, value);
  return out;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) return out;
    at = end + separator.size();
  }
}

// A text as the export line writes it: each ':' and each byte below 0x20 a blank.
std::string mended(std::string text) {
  for (char& c : text)
    if (c == ':' || static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

// An option as accepted: each double quote an apostrophe.
std::string withoutQuotes(std::string text) {
  for (char& c : text)
    if (c == '"') c = '\'';
  return text;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out;
}

// `room` bytes in which no three in a row occur twice, so any three show
// where they came from; upper case and digits, which NormalizeForSearch leaves
// as they are.
std::string pattern(std::size_t room) {
  static const std::string kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::uint32_t seed = 1;; ++seed) {
    std::string out;
    std::set<std::string> windows;
    bool unique = true;
    for (std::uint32_t x = seed; out.size() < room && unique;) {
      x = x * 1103515245u + 12345u;
      out += kChars[(x >> 16) % kChars.size()];
      if (out.size() >= 3) unique = windows.insert(out.substr(out.size() - 3)).second;
    }
    if (unique) return out;
  }
}

const std::string kOptions = "F7 ~ 'ZAKL' F8 ~ '01' F12";
const auto kSaved = message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz);
const auto kNothingMatches = message("ShowMessage", "Błąd"_mz, "Brak dokumentów spełniających kryteria!"_mz);

// What the plug-in handed the host as the dialogs opened: the data block of
// dialog 1003 and the first rows of dialog 1002, as raw bytes.
struct Seen {
  std::string optionsBlock;
  std::int32_t rowCount = -1;
  std::vector<std::string> rows;  // each checked to end inside the 256 bytes the host reads
};

class BadInput : public ExportScenario {
 protected:
  static constexpr std::int32_t kRowsKept = 40;

  // Runs the dialogs from the scripts, as the stand-in does by itself, after
  // taking what they were given.
  void watchDialogs() {
    talmor::dialogDriver() = [this](const dialogs::Dialog& d, void* data, dialogs::ListCallbacks* list) {
      if (d.id == 1003 && data) seen.optionsBlock.assign(static_cast<const char*>(data), 108);
      if (list) {
        seen.rowCount = static_cast<std::int32_t>(list->row(-1));
        seen.rows.clear();
        for (std::int32_t i = 0; i < seen.rowCount && i < kRowsKept; ++i) {
          const char* row = reinterpret_cast<const char*>(list->row(i));
          const void* zero = std::memchr(row, 0, 256);
          EXPECT_NE(zero, nullptr) << "row " << i << " ends inside the 256 bytes";
          seen.rows.emplace_back(row, zero ? static_cast<const char*>(zero) - row : 256);
        }
      }
      dialogs::Script script;
      if (!dialogScripts().empty()) {
        script = std::move(dialogScripts().front());
        dialogScripts().pop_front();
      }
      return talmor::runScripted(d, data, script, list);
    };
  }

  // The delivered file's lines, split into fields by the format's reader;
  // whatever the edge, what the export writes is sound to the checker.
  std::vector<std::vector<std::string>> deliveredFields() {
    std::vector<std::vector<std::string>> out;
    const auto file = delivered();
    EXPECT_TRUE(file.has_value()) << "nothing delivered";
    if (file) {
      const dowody::Reading r = dowody::read(*file);
      EXPECT_TRUE(r.valid()) << dowody::faultList(r);
      for (const dowody::Line& line : r.lines) {
        const auto fields = line.fields();
        out.emplace_back(fields.begin(), fields.end());
      }
    }
    return out;
  }

  Seen seen;
};

// ---- record texts that fill their room without a zero byte ----

struct UnendedText {
  const char* field;
  std::size_t room;
  bool item;
  host::u16 reg;
  int lineField;       // where the export line shows it (from 0), or -1
  const char* filter;  // the option that searches it, or nullptr
  std::size_t kept;    // the bytes the search sees
};

void PrintTo(const UnendedText& c, std::ostream* os) { *os << c.field; }

class UnendedTexts : public BadInput, public ::testing::WithParamInterface<UnendedText> {
 protected:
  // One document of `reg` with one item; the field under test fills its room
  // with the pattern, and the text after it begins with '#'.
  void startWithField(const UnendedText& c) {
    const std::string value = R"({ "hex": ")" + hex(pattern(c.room)) + R"(" })";
    std::string document = R"("vNumber": "V 1", "dNumber": "D 1", "contractorSymbol": "#S",
        "contractorName": "#N", "contractorAddress": "#A", "priceFlags": 1, "issueDate": "20160414",
        "documentKey": 1, "secondKey": 1)";
    std::string item = R"("itemName": "#I", "itemTextA": "#A", "itemTextB": "#B", "itemTextC": "#C",
        "quantity": 1, "price": 1, "vatCode": 5)";
    std::string& record = c.item ? item : document;
    const std::string key = std::string("\"") + c.field + "\": ";
    const std::size_t at = record.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = record.find_first_of(",", at);
    record.replace(at, end - at, key + value);
    startWith(R"({ "registers": [ { "number": )" + std::to_string(c.reg) + R"(, "documents": [ {)" + document +
              R"(, "items": [ {)" + item + "} ] } ] } ] }");
  }
};

TEST_P(UnendedTexts, EndAtTheirRoom) {
  const UnendedText& c = GetParam();
  startWithField(c);
  watchDialogs();
  const std::string bytes = pattern(c.room);
  if (c.filter) {
    // Three bytes at the end of what the search sees match; three that reach
    // past it do not, whatever follows there.
    const std::string inside = bytes.substr(c.kept - 3, 3);
    const std::string across = bytes.substr(c.kept - 2, 2) + (c.kept < c.room ? bytes.substr(c.kept, 1) : "#");
    runCommand(c.reg, {std::string(c.filter) + " ~ '" + inside + "' " + kOptions, "INS F12"});
    EXPECT_EQ(seen.rowCount, 1) << inside;
    runCommand(c.reg, {std::string(c.filter) + " ~ '" + across + "' " + kOptions});
    EXPECT_EQ(shown(), std::vector{kNothingMatches}) << across;
    return;
  }
  runCommand(c.reg, {kOptions, "INS F12"});
  const auto lines = deliveredFields();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 18u);
  if (std::string(c.field) == "issueDate") {
    host::i16 y = 0, m = 0, d = 0;
    HostServices::ParseDate(bytes.c_str(), &y, &m, &d);
    char date[24];
    std::snprintf(date, sizeof date, "%04d%02d%02d", int{y}, int{m}, int{d});
    EXPECT_EQ(lines[0][1], date);
    ASSERT_EQ(seen.rows.size(), 1u);
    EXPECT_EQ(split(seen.rows[0], "\r").at(4), HostServices::FormatDate(bytes.c_str()));
    return;
  }
  EXPECT_EQ(lines[0].at(static_cast<std::size_t>(c.lineField)), bytes);
  if (c.lineField == 11) {
    ASSERT_EQ(seen.rows.size(), 1u);
    EXPECT_EQ(split(seen.rows[0], "\r").at(1), bytes.substr(0, 16)) << "the list entry holds 16 bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, UnendedTexts,
                         ::testing::Values(UnendedText{"vNumber", 17, false, 811, 11, nullptr, 0},
                                           UnendedText{"dNumber", 17, false, 805, 11, nullptr, 0},
                                           UnendedText{"contractorSymbol", 17, false, 805, -1, "F6", 17},
                                           UnendedText{"contractorName", 101, false, 805, -1, "F4", 101},
                                           UnendedText{"contractorAddress", 65, false, 805, -1, "F5",
                                                       51},  // its copy holds 52 bytes
                                           UnendedText{"issueDate", 29, false, 805, 1, nullptr, 0},
                                           UnendedText{"itemName", 121, true, 805, 4, nullptr, 0},
                                           UnendedText{"itemTextA", 17, true, 805, 2, nullptr, 0},
                                           UnendedText{"itemTextC", 56, true, 805, 3, nullptr, 0},
                                           UnendedText{"itemTextB", 6, true, 805, 8, nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.field); });

// ---- amounts, quantities and VAT codes at the edges ----

TEST_F(BadInput, AmountsQuantitiesAndVatCodesAtTheEdges) {
  struct Amount {
    const char* json;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Amount> amounts = {{R"("nan")", std::numeric_limits<double>::quiet_NaN()},
                                       {R"("inf")", inf},
                                       {R"("-inf")", -inf},
                                       {R"({ "stored": 1e300 })", 1e300}};
  struct Item {
    std::int32_t quantity;
    host::i16 vat;
  };
  const std::vector<Item> items = {{std::numeric_limits<std::int32_t>::min(), -32768},
                                   {std::numeric_limits<std::int32_t>::max(), 32767}};
  // A document per amount, as its gross value and as the price of its items;
  // net prices in the even ones.
  std::string docs;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    std::string itemJson;
    for (const Item& it : items)
      itemJson += std::string(itemJson.empty() ? "" : ",") + R"({ "itemName": "X", "quantity": { "stored": )" +
                  std::to_string(it.quantity) + R"( }, "price": )" + amounts[i].json + R"(, "vatCode": )" +
                  std::to_string(it.vat) + " }";
    docs += std::string(docs.empty() ? "" : ",") + R"({ "dNumber": "D)" + std::to_string(i) +
            R"(", "contractorName": "Firma", "priceFlags": )" + std::to_string(i % 2) +
            R"(, "issueDate": "20160414", "grossValue": )" + amounts[i].json + R"(, "documentKey": )" +
            std::to_string(i + 1) + R"(, "secondKey": 1, "items": [)" + itemJson + "] }";
  }
  startWith(R"({ "registers": [ { "number": 805, "documents": [)" + docs + "] } ] }");
  watchDialogs();
  // Every document marked: the first amount that is not a number stops the
  // export before the delivery.
  runCommand(805, {kOptions, "Ctrl-INS F12"});
  ASSERT_EQ(seen.rows.size(), amounts.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    SCOPED_TRACE(amounts[i].json);
    // The row as the format makes it, cut to 255 bytes.
    const std::string full = std::string("\xAE\rD") + std::to_string(i) + "\rFirma\r" +
                             printed("%.2f", amounts[i].stored * 0.0001) + "\r" + HostServices::FormatDate("20160414");
    EXPECT_EQ(seen.rows[i], full.substr(0, 255));
  }
  EXPECT_EQ(delivered(), std::nullopt);
  EXPECT_EQ(shown(), std::vector{harness::badAmountMessage("D0")});

  // The finite one alone (the last row): written as the host formats it.
  runCommand(805, {"F12", "End INS F12"});
  const auto lines = deliveredFields();
  ASSERT_EQ(lines.size(), items.size());
  const Amount& a = amounts.back();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const Item& it = items[n];
    SCOPED_TRACE(std::to_string(it.quantity));
    ASSERT_EQ(lines[n].size(), 18u);
    EXPECT_EQ(lines[n][6], printed("%.2f", HostServices::RoundAmount(a.stored) / 10000.0)) << "as the host formats it";
    EXPECT_EQ(lines[n][9], it.quantity < 0 ? "-2147483.648" : "2147483.647");
    EXPECT_EQ(lines[n][5], "T");
    EXPECT_EQ(lines[n][10], HostServices::FormatVatRate(it.vat));
  }
}

// An item amount that is not a number after GrossFromNet and RoundAmount
// stops the export before the delivery: no file delivered or left, one
// message naming the document by its number as the lines write it. Finite
// amounts, however large, are written.
TEST_F(BadInput, AmountsThatAreNotNumbersStopTheExport) {
  struct Case {
    const char* name;
    const char* price;
    int priceFlags;  // 1: the price is gross already
    int vat;
  };
  const Case cases[] = {
      {"NaN", R"("nan")", 1, 5},
      {"NaN net", R"("nan")", 0, 0},
      {"infinity", R"("inf")", 1, 5},
      {"minus infinity", R"("-inf")", 0, 3},
      {"gross from net overflows", R"({ "stored": 1.6e308 })", 0, 0},
      // net x 123 overflows a double, though the gross (net x 123 / 100)
      // would not: x87's wider registers would carry it through. The host's
      // services compute in doubles on every build, so the outcome is one.
      {"net times the rate overflows", R"({ "stored": 1e308 })", 0, 0},
      {"negative gross from net overflows", R"({ "stored": -1.6e308 })", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad item second in the second marked document, after whole lines
    // of the first; its number with a byte that the lines write as a blank.
    startWith(std::string(R"({ "registers": [ { "number": 811, "documents": [
        { "vNumber": "FV 1/2016", "issueDate": "20160414", "documentKey": 1, "secondKey": 1, "priceFlags": 1,
          "items": [ { "itemName": "A", "quantity": 1, "price": 1, "vatCode": 5 } ] },
        { "vNumber": "FV\t7/2016", "issueDate": "20160414", "documentKey": 2, "secondKey": 2, "priceFlags": )") +
              std::to_string(c.priceFlags) + R"(,
          "items": [ { "itemName": "B", "quantity": 1, "price": 2, "vatCode": 5 },
                     { "itemName": "C", "quantity": 1, "price": )" +
              c.price + R"(, "vatCode": )" + std::to_string(c.vat) + R"( } ] },
        { "vNumber": "FV 9/2016", "issueDate": "20160414", "documentKey": 3, "secondKey": 3, "priceFlags": 1,
          "items": [ { "itemName": "D", "quantity": 1, "price": 3, "vatCode": 5 } ] } ] } ] })");
    runCommand(811, {kOptions, "Ctrl-INS F12"});
    EXPECT_EQ(delivered(), std::nullopt);
    EXPECT_EQ(leftOnDisk(), std::nullopt) << "the file is removed";
    EXPECT_EQ(shown(), std::vector{harness::badAmountMessage("FV 7/2016")});
    EXPECT_EQ(talmor::toUtf8(shown().at(0).text),
              "Nieprawidłowa kwota w dokumencie FV 7/2016! Dokumentów nie wysłano.");
  }

  // A gross from a net price near the largest double is written.
  startWith(R"({ "registers": [ { "number": 811, "documents": [
      { "vNumber": "FV 1/2016", "issueDate": "20160414", "documentKey": 1, "secondKey": 1, "priceFlags": 0,
        "items": [ { "itemName": "A", "quantity": 1, "price": { "stored": 1e306 }, "vatCode": 0 } ] } ] } ] })");
  watchDialogs();
  runCommand(811, {kOptions, "INS F12"});
  const auto lines = deliveredFields();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][6], printed("%.2f", HostServices::RoundAmount(HostServices::GrossFromNet(0, 1e306)) / 10000.0));
  EXPECT_EQ(shown(), std::vector{kSaved});
}

// ---- empty and malformed dates ----

TEST_F(BadInput, EmptyAndMalformedDates) {
  const std::vector<std::string> issued = {"", "20160414", "2016-04-14", "20161341", "abc", "20151231", "2016041"};
  std::string docs;
  for (std::size_t i = 0; i < issued.size(); ++i)
    docs += std::string(docs.empty() ? "" : ",") + R"({ "dNumber": "D)" + std::to_string(i) +
            R"(", "issueDate": { "hex": ")" + hex(issued[i]) + R"(" }, "documentKey": )" + std::to_string(i + 1) +
            R"(, "secondKey": 1, "items": [ { "itemName": "X", "quantity": 1, "price": 1, "vatCode": 5 } ] })";
  startWith(R"({ "registers": [ { "number": 805, "documents": [)" + docs + "] } ] }");
  watchDialogs();

  const std::vector<std::pair<std::string, std::string>> bounds = {
      {"", ""}, {"20160101", "20161231"}, {"2016", "abcdefgh"}, {"99999999", ""}, {"20161231", "20160101"}};
  for (const auto& [from, to] : bounds) {
    SCOPED_TRACE("from \"" + from + "\" to \"" + to + "\"");
    const std::string stored = "\"" + from + "\",\"" + to + "\",\"\",\"\",\"\",\"ZAKL\",\"01\"";
    setProfileValue("merdal.ini", "merdal", "Opcje", stored);
    const auto isDate = [](const std::string& d) {
      return d.empty() || HostServices::ParseDate(d.c_str(), nullptr, nullptr, nullptr) == 1;
    };
    if (!isDate(from) || !isDate(to)) {
      // A bound loaded from a hand-edited "Opcje" that is not a date: the
      // host's date field refuses OK on it, so the run ends in the options
      // dialog, nothing stored and nothing shown.
      runCommand(805, {"F12"});
      ASSERT_EQ(dialogsShown().size(), 1u);
      EXPECT_EQ(dialogsShown()[0].code, 0);
      EXPECT_EQ(dialogsShown()[0].refused.size(), 1u);
      EXPECT_TRUE(shown().empty());
      EXPECT_EQ(profileValue("merdal.ini", "merdal", "Opcje"), stored);
      continue;
    }
    std::vector<std::string> listed, dates;
    for (std::size_t i = 0; i < issued.size(); ++i) {
      const char* d = issued[i].c_str();
      if (HostServices::CompareDates(d, from.c_str()) < 0 || HostServices::CompareDates(d, to.c_str()) > 0) continue;
      listed.push_back(std::string("D").append(std::to_string(i)));
      host::i16 y = 0, m = 0, day = 0;
      HostServices::ParseDate(d, &y, &m, &day);
      char text[24];
      std::snprintf(text, sizeof text, "%04d%02d%02d", int{y}, int{m}, int{day});
      dates.push_back(text);
    }
    if (listed.empty()) {
      runCommand(805, {"F12"});
      EXPECT_EQ(shown(), std::vector{kNothingMatches});
      continue;
    }
    runCommand(805, {"F12", "Ctrl-INS F12"});
    EXPECT_EQ(seen.rowCount, static_cast<std::int32_t>(listed.size()));
    std::vector<std::string> written, writtenDates;
    for (const auto& f : deliveredFields()) {
      written.push_back(f.at(11));
      writtenDates.push_back(f.at(1));
    }
    EXPECT_EQ(written, listed);
    EXPECT_EQ(writtenDates, dates);
    if (from.empty() && to.empty()) {
      // Every document listed: a date the host cannot read is written as
      // eight zeros, which the receiving side reads as no date.
      ASSERT_EQ(writtenDates.size(), issued.size());
      for (std::size_t i : {0, 2, 4, 6}) EXPECT_EQ(writtenDates[i], "00000000") << issued[i];
    }
  }
}

// ---- "Opcje" as a hand or another program may leave it ----

struct StoredOptions {
  const char* name;
  std::string value;
  std::vector<std::string> fields;  // as the dialog opens; empty: the host's own split
};

void PrintTo(const StoredOptions& c, std::ostream* os) { *os << c.name; }

class MalformedOptions : public BadInput, public ::testing::WithParamInterface<StoredOptions> {};

bool subsequence(const std::string& part, const std::string& whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

// The seven fields as laid out in dialog 1003's data block.
std::vector<std::pair<std::size_t, std::size_t>> optionFields() {
  return {{0, 9}, {9, 9}, {18, 26}, {44, 26}, {70, 26}, {96, 6}, {102, 6}};
}

TEST_P(MalformedOptions, StayInTheirFieldsAndTheRunGoesOn) {
  const StoredOptions& c = GetParam();
  startWith(R"({ "registers": [ { "number": 805, "documents": [ { "dNumber": "D1", "issueDate": "20160414",
      "documentKey": 1, "secondKey": 1, "items": [ { "itemName": "X", "quantity": 1, "price": 1, "vatCode": 5 } ] } ] } ] })");
  setProfileValue("merdal.ini", "merdal", "Opcje", c.value);
  watchDialogs();
  // The dates and filters are cleared; firm and branch stay as loaded.
  runCommand(805, {"F2 ~ F3 ~ F4 ~ F5 ~ F6 ~ F12", "INS F12"});

  ASSERT_EQ(seen.optionsBlock.size(), 108u);
  std::vector<std::string> opened;
  for (const auto& [offset, room] : optionFields()) {
    const std::string field = seen.optionsBlock.substr(offset, room);
    const std::size_t zero = field.find('\0');
    ASSERT_NE(zero, std::string::npos) << "field at " << offset << " ends inside its room";
    opened.push_back(field.substr(0, zero));
  }
  if (!c.fields.empty()) {
    EXPECT_EQ(opened, c.fields);
  } else {
    // How the host splits such a value is its own affair; the fields hold
    // nothing but bytes of the value, in its order.
    for (const std::string& f : opened) EXPECT_TRUE(subsequence(f, c.value)) << "not from the value: " << f;
  }
  const auto lines = deliveredFields();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 18u);
  EXPECT_EQ(lines[0][0], mended(opened[5])) << "the firm as loaded, mended for the line";
  EXPECT_EQ(lines[0][14], mended(opened[6])) << "the branch as loaded, mended for the line";
  // Stored as accepted: as loaded, but for the double quotes.
  EXPECT_EQ(profileValue("merdal.ini", "merdal", "Opcje"),
            "\"\",\"\",\"\",\"\",\"\",\"" + withoutQuotes(opened[5]) + "\",\"" + withoutQuotes(opened[6]) + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Values, MalformedOptions,
    ::testing::Values(
        StoredOptions{"Empty", "", {"", "", "", "", "", "", ""}},
        StoredOptions{"Fewer", R"("20160101","20161231","Kowal")", {"20160101", "20161231", "Kowal", "", "", "", ""}},
        StoredOptions{"More", R"("1","2","3","4","5","6","7","8","9")", {"1", "2", "3", "4", "5", "6", "7"}},
        StoredOptions{"Unquoted", "20160101,20161231,,,,ZAKL,01", {"20160101", "20161231", "", "", "", "ZAKL", "01"}},
        StoredOptions{"OneOverlong", "\"" + std::string(40, 'A') + "\"", {"AAAAAAAA", "", "", "", "", "", ""}},
        StoredOptions{"AllOverlong",
                      R"("123456789","123456789",")" + std::string(30, 'N') + R"(",")" + std::string(30, 'A') +
                          R"(",")" + std::string(30, 'S') + R"(","ZAKLADY","0102030405")",
                      {"12345678", "12345678", std::string(25, 'N'), std::string(25, 'A'), std::string(25, 'S'),
                       "ZAKLA", "01020"}},
        StoredOptions{"QuotesAndCommas", R"("a,b","c""d",e"f,"g,"","""",",",")", {}},
        StoredOptions{"ControlBytes", "\"\x01\x02\",\"\t\",\"\x1B[2J\",\"\x7F\",\"a\rb\",\"\x01:\x02\",\":\"", {}},
        StoredOptions{"OnlyCommas", ",,,,,,,,,,", {"", "", "", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- more documents than the list can address ----

TEST_F(BadInput, FortyThousandDocumentsListTheFirst32767) {
  startWith(R"({ "registers": [ { "number": 805, "documents": [] } ] })");
  auto base = reg::loadDocument(R"({ "dNumber": "N00000", "issueDate": "20160101", "documentKey": 1, "secondKey": 1,
      "items": [ { "itemName": "X", "quantity": 1, "price": 1, "vatCode": 5 } ] })",
                                805);
  ASSERT_TRUE(base.ok()) << base.error;
  reg::Register& r = registers().registerFor(805);
  for (int i = 1; i <= 40000; ++i) {
    reg::Document d = base.document;
    char number[8];
    std::snprintf(number, sizeof number, "N%05d", i);
    reg::setText(d.record, reg::doc::dNumber, number);
    reg::setValue(d.record, reg::doc::documentKey, std::int32_t{i});
    r.add(std::move(d));
  }
  watchDialogs();
  runCommand(805, {kOptions, "End INS F12"});
  const auto tooMany = message("ShowMessageF", "Błąd"_mz,
                               "Zbyt wiele dokumentów w merdal!\nLista zawiera pierwsze 32767."_mz);
  EXPECT_EQ(shown(), (std::vector{tooMany, kSaved})) << "told once";
  EXPECT_EQ(seen.rowCount, 32767);
  // Room for 100 entries, 200, then four times as much up to 12,800, then for
  // as many as the list holds, and the one marked.
  const auto& sizes = allocationSizes();
  ASSERT_EQ(sizes.size(), 7u);
  EXPECT_EQ(sizes[4], 128 * sizes[0]);
  EXPECT_EQ(sizes[5], sizes[0] / 100 * 32767);
  EXPECT_EQ(delivered(), "ZAKL:20160101:::X:T:1.00:::1.000:ZW:N32767:+:D:01:2::\r\n");
}

// ---- the line's own separators inside record texts and options ----

// Every text written into a line carries ':', CR, LF and TAB (the options
// ':'); each of them is written as a blank, the item name's blanks are then
// collapsed, and every line keeps its 18 fields. The records are read as
// before: the list shows the colons as they are, "Opcje" keeps the texts as
// typed.
TEST_F(BadInput, SeparatorsInTextsAreWrittenAsBlanks) {
  startWith(R"({ "registers": [
    { "number": 811, "documents": [
      { "vNumber": "FV:1\r\n2\t", "contractorName": "Firma: A", "issueDate": "20160414", "documentKey": 1,
        "secondKey": 1, "priceFlags": 1, "items": [
          { "itemName": "Herbata: zielona\r\n\t1 kg", "itemTextA": "a:b\tc", "itemTextB": ":\n\r\t",
            "itemTextC": "\r\n:x", "quantity": 1, "price": 1, "vatCode": 5 },
          { "itemName": ":Kawa:", "itemTextA": "\t", "itemTextB": "", "itemTextC": "::",
            "quantity": 2, "price": 2, "vatCode": 5 } ] } ] },
    { "number": 805, "documents": [
      { "dNumber": "PA:9\t", "issueDate": "20160414", "documentKey": 2, "secondKey": 2, "priceFlags": 1,
        "items": [ { "itemName": "Woda", "quantity": 1, "price": 1, "vatCode": 5 } ] } ] } ] })");
  watchDialogs();
  runCommand(811, {"F7 ~ 'A:B' F8 ~ ':1:' F12", "INS F12"});
  EXPECT_EQ(delivered(), "A B:20160414:a b c:   x:Herbata zielona 1 kg:T:1.00::    :1.000:ZW:FV 1  2 :+:V: 1 :2::\r\n"
                         "A B:20160414: :  : Kawa :T:2.00:::2.000:ZW:FV 1  2 :+:V: 1 :2::\r\n");
  ASSERT_EQ(seen.rows.size(), 1u);
  EXPECT_EQ(seen.rows[0], "\xAE\rFV:1  2 \rFirma: A\r0.00\r" + HostServices::FormatDate("20160414"))
      << "the list shows the colons as they are, the line breaks and tabs as blanks";
  EXPECT_EQ(profileValue("merdal.ini", "merdal", "Opcje"), R"("","","","","","A:B",":1:")") << "stored as typed";

  runCommand(805, {"F12", "INS F12"});
  EXPECT_EQ(delivered(), "A B:20160414:::Woda:T:1.00:::1.000:ZW:PA 9 :+:D: 1 :2::\r\n");
}

// ---- list rows ----

// CR separates the five columns of a row of dialog 1002: every byte below
// 0x20 in the number, the contractor and the date text is shown as a blank
// (the contractor's blanks collapsed after that), so each row keeps its
// columns. The records and the file are as before.
TEST_F(BadInput, ListRowsKeepTheirFiveColumns) {
  struct Row {
    const char* number;
    const char* contractor;
    const char* issueDate;
    const char* shownNumber;
    const char* shownContractor;
  };
  const Row rows[] = {
      {"FV\r1", "Firma", "20160414", "FV 1", "Firma"},
      {"FV\n2", "Firma\r\n  A\tB", "20160414", "FV 2", "Firma A B"},
      {"FV\x01"
       "3\x1F",
       " \r ", "20160414", "FV 3 ", " "},
      {"FV 4",
       "Zak\x92"
       "ad\r",
       "2016\r04\x01"
       "1",
       "FV 4",
       "Zak\x92"
       "ad "},  // a date the host shows as it is
  };
  std::string docs;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    docs += std::string(docs.empty() ? "" : ",") + R"({ "vNumber": { "hex": ")" + hex(r.number) +
            R"(" }, "contractorName": { "hex": ")" + hex(r.contractor) + R"(" }, "issueDate": { "hex": ")" +
            hex(r.issueDate) + R"(" }, "documentKey": )" + std::to_string(i + 1) + R"(, "secondKey": 1, "priceFlags": 1,
            "grossValue": 1.5, "items": [ { "itemName": "X", "quantity": 1, "price": 1, "vatCode": 5 } ] })";
  }
  startWith(R"({ "registers": [ { "number": 811, "documents": [)" + docs + "] } ] }");
  watchDialogs();
  runCommand(811, {"F2 ~ F3 ~ " + kOptions, "Ctrl-INS F12"});

  // Sorted by the numbers as stored: FV\x01 3, FV\n2, FV\r1, FV 4.
  const std::size_t order[] = {2, 1, 0, 3};
  ASSERT_EQ(seen.rows.size(), std::size(rows));
  for (std::size_t k = 0; k < std::size(order); ++k) {
    const Row& r = rows[order[k]];
    SCOPED_TRACE(r.shownNumber);
    std::string shownDate = HostServices::FormatDate(r.issueDate);
    for (char& c : shownDate)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    const auto columns = split(seen.rows[k], "\r");
    ASSERT_EQ(columns.size(), 5u) << hex(seen.rows[k]);
    EXPECT_EQ(columns[0], "\xAE") << "as the dialog opened";
    EXPECT_EQ(columns[1], r.shownNumber);
    EXPECT_EQ(columns[2], r.shownContractor);
    EXPECT_EQ(columns[3], "1.50");
    EXPECT_EQ(columns[4], shownDate);
  }
  // The file as before: the numbers as their lines write them, in the
  // register's order.
  std::vector<std::string> written;
  for (const auto& f : deliveredFields()) written.push_back(f.at(11));
  EXPECT_EQ(written, (std::vector<std::string>{"FV 1", "FV 2", "FV 3 ", "FV 4"}));
}

// Every byte value but the zero, at every place of the eight bytes in which
// the line's texts are mended: each ':' and each byte below 0x20 a blank,
// every other byte as it is, texts that fill their room cut there.
TEST_F(BadInput, EveryByteValueIsWrittenAsItsFieldWritesIt) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // itemTextC holds 56 bytes: whole rooms and shorter texts, at shifting places.
  std::vector<std::string> texts;
  for (std::size_t at = 0, n = 56; at < all.size(); at += n, n = n == 56 ? 13 : 56) texts.push_back(all.substr(at, n));
  std::string items;
  for (const std::string& t : texts)
    items += std::string(items.empty() ? "" : ",") + R"({ "itemName": "X", "itemTextC": { "hex": ")" + hex(t) +
             R"(" }, "itemTextA": { "hex": ")" + hex(t.substr(0, 17)) +
             R"(" }, "quantity": 1, "price": 1, "vatCode": 5 })";
  startWith(R"({ "registers": [ { "number": 805, "documents": [ { "dNumber": "D1", "issueDate": "20160414",
      "documentKey": 1, "secondKey": 1, "priceFlags": 1, "items": [)" +
            items + "] } ] } ] }");
  runCommand(805, {kOptions, "INS F12"});
  const auto lines = deliveredFields();
  ASSERT_EQ(lines.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(hex(lines[i].at(3)), hex(mended(texts[i]))) << i;
    EXPECT_EQ(hex(lines[i].at(2)), hex(mended(texts[i].substr(0, 17)))) << i;
  }
}

// ---- "Pytaj" beyond the 16 bits it is held in ----

struct PytajCase {
  const char* stored;
  bool shown;
};

class OutOfRangePytaj : public harness::Scenario, public ::testing::WithParamInterface<PytajCase> {};

// Only the low 16 bits of the stored number count.
TEST_P(OutOfRangePytaj, OnlyTheLow16BitsCount) {
  load();
  setProfileValue("merdal.ini", "merdal", "Pytaj", GetParam().stored);
  ASSERT_EQ(connect(), 0);
  ASSERT_EQ(start(0), 0);
  EXPECT_EQ(messages().size(), GetParam().shown ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, OutOfRangePytaj,
                         ::testing::Values(PytajCase{"32768", false}, PytajCase{"-32768", false},
                                           PytajCase{"-65536", true}, PytajCase{"2147483647", false},
                                           PytajCase{"-2147483648", true}, PytajCase{"131072", true}));

class NegativePytaj : public harness::Scenario {};

TEST_F(NegativePytaj, IsWrittenWithItsSignAndCountsAsAcknowledged) {
  load();
  ASSERT_EQ(connect(), 0);
  builtinDialogAnswers().push_back(-32768);
  ASSERT_EQ(start(0), 0);
  EXPECT_EQ(profileValue("merdal.ini", "merdal", "Pytaj"), "-32768");
  start(0);
  EXPECT_EQ(messages().size(), 1u) << "acknowledged: not shown again";
}

}  // namespace
