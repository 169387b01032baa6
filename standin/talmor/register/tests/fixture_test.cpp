/*
 * Feeds JSON fixtures to the loader and checks both sides of its result: the message when a
 * fixture is refused, and the stored record bytes when it is accepted. Many cases wrap a document
 * array into a one-register fixture, load it, and then read fields back by their offset and size.
 * Numbers are expected in stored units and texts in Mazovia bytes, not as they were written in the
 * JSON. The last tests cover loading from a file and loading a single document.
 */
#include "standin/talmor/register/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "standin/talmor/register/tests/mazovia_text.h"
#include "support/mazovia.h"

namespace talmor::reg {
namespace {

// A fixture with one register holding the given documents (JSON array text).
std::string oneRegister(int number, const std::string& documents) {
  // Both arguments go in as they are, with no quoting or escaping, so a caller must pass valid
  // JSON unless the case is about bad input.
  return R"({"registers": [{"number": )" + std::to_string(number) + R"(, "documents": )" + documents + "}]}";
}

struct ErrorCase {
  const char* what;
  std::string json;
  // Fragments rather than the whole message, so its wording can change as long as the place and
  // the reason stay in it.
  std::vector<std::string> mentions;  // every one must appear in the message
};

TEST(Fixture, ErrorsNameTheRegisterDocumentAndField) {
  // One byte more than contractorName can take: its room holds 100 characters and the zero byte.
  const std::string name101(101, 'N');
  // The numeric limits follow from the stored units. A quantity is kept in thousandths, so 2.5005
  // would be 2500.5, and 3000000 would be 3000000000, beyond the 2147483647 of 32 bits. A price is
  // kept in ten-thousandths, so 1.23456 would be 12345.6. Flags of 40000 exceed the 32767 of a
  // signed 16-bit field.
  const std::vector<ErrorCase> cases = {
      {"text longer than its room",
       oneRegister(811, R"([{"vNumber": "FV 1"}, {"vNumber": "FV 2", "contractorName": ")" + name101 + R"("}])"),
       {"register 811", "document 1", "\"FV 2\"", "contractorName", "too long"}},
      {"register 805 names its documents by dNumber",
       oneRegister(805, R"([{"vNumber": "V/1", "dNumber": "D/1", "contractor": "x"}])"),
       {"register 805", "document 0", "\"D/1\"", "unknown field \"contractor\""}},
      {"unknown item field",
       oneRegister(811, R"([{"items": [{"itemName": "a"}, {"qty": 1}]}])"),
       {"document 0", "item 1", "\"qty\""}},
      {"wrong type", oneRegister(811, R"([{"documentKey": "7"}])"), {"document 0", "documentKey", "integer"}},
      {"16-bit overflow", oneRegister(811, R"([{"priceFlags": 40000}])"), {"priceFlags", "outside"}},
      {"quantity with four decimals",
       oneRegister(811, R"([{"items": [{"quantity": 2.5005}]}])"),
       {"item 0", "quantity", "decimals"}},
      {"price with five decimals",
       oneRegister(811, R"([{"items": [{"price": 1.23456}]}])"),
       {"item 0", "price", "decimals"}},
      {"quantity beyond 32 bits", oneRegister(811, R"([{"items": [{"quantity": 3000000}]}])"), {"quantity", "range"}},
      {"character without a Mazovia byte",
       oneRegister(811, R"([{"items": [{"itemName": "5 €"}]}])"),
       {"itemName", "Mazovia"}},
      {"raw text beyond its room",
       oneRegister(811, R"([{"items": [{"itemTextB": {"hex": "41424344454647"}}]}])"),
       {"itemTextB", "room of 6"}},
      {"odd hex digits", oneRegister(811, R"([{"dNumber": {"hex": "414"}}])"), {"dNumber", "odd"}},
      {"text object without hex", oneRegister(811, R"([{"dNumber": {"text": "x"}}])"), {"dNumber", "hex"}},
      {"misspelt raw double", oneRegister(811, R"([{"grossValue": "NaN"}])"), {"grossValue", "nan"}},
      {"base record of the wrong size",
       oneRegister(811, R"([{"record": {"hex": "00ff"}}])"),
       {"document 0", "record", "980"}},
      {"fill beyond a byte",
       oneRegister(811, R"([{"items": [{"record": {"fill": 256}}]}])"),
       {"item 0", "record", "outside"}},
      {"register number beyond 999", oneRegister(1805, "[]"), {"registers[0]", "number"}},
      {"register given twice", R"({"registers": [{"number": 805}, {"number": 805}]})", {"register 805", "twice"}},
      {"unknown register field", R"({"registers": [{"number": 805, "docs": []}]})", {"register 805", "\"docs\""}},
      {"unknown top-level field", R"({"registers": [], "extra": 1})", {"\"extra\""}},
      {"not JSON", R"({"registers": [)", {"line 1, column 16: not valid JSON: the text ends"}},
      {"a comma too many", "{\n  \"registers\": [],\n}", {"line 3, column 1: not valid JSON: unexpected '}'"}},
      {"date with dashes",
       oneRegister(805, R"([{"dNumber": "PA 1", "issueDate": "2016-04-12"}])"),
       {"document 0 \"PA 1\", field issueDate: \"2016-04-12\" is not a date", "YYYYMMDD"}},
      {"no such day", oneRegister(811, R"([{"issueDate": "20160230"}])"), {"issueDate", "not a date"}},
      {"date of seven digits", oneRegister(811, R"([{"issueDate": "2016041"}])"), {"issueDate", "not a date"}},
  };
  for (const auto& c : cases) {
    const FixtureResult r = loadFixture(c.json);
    // Fatal for the whole test, unlike the checks below it: a fixture accepted by mistake has no
    // message to search.
    ASSERT_FALSE(r.ok()) << c.what;
    // A refused fixture delivers nothing, not even the documents that came before the faulty one.
    EXPECT_TRUE(r.registers.empty()) << c.what;
    for (const auto& m : c.mentions)
      EXPECT_NE(r.error.find(m), std::string::npos) << c.what << ": \"" << m << "\" not in: " << r.error;
  }
}

TEST(Fixture, TextRoomCountsMazoviaBytesAndKeepsTheZeroByte) {
  // 100 Polish letters are 200 bytes of UTF-8 but 100 Mazovia bytes: they fit.
  std::string letters;
  // The room must be measured after conversion: counted in UTF-8, these 200 bytes would be
  // refused.
  for (int i = 0; i < 100; ++i) letters += "ą";
  const FixtureResult r = loadFixture(oneRegister(811, R"([{"contractorName": ")" + letters + R"("}])"));
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& rec = r.registers[0].document(0).record;
  // 0x86 is the Mazovia byte of the letter, one per character.
  EXPECT_EQ(textOf(rec, doc::contractorName), std::string(100, '\x86'));
  // The 101st byte of the field is the terminating zero, which the longest text must leave in
  // place.
  EXPECT_EQ(rec[doc::contractorName.offset + 100], 0);
}

TEST(Fixture, FieldsLandAtTheirOffsetsInStoredUnits) {
  // Plain numbers are scaled when loaded: grossValue 123.45 becomes 1234500, price 12.34 becomes
  // 123400 and quantity 2.5 becomes 2500. The "stored" form goes into the record unscaled, so
  // {"stored": -1500} equals a quantity of -1.5. The strings "nan", "inf" and "-inf" give the
  // doubles that JSON numbers cannot express.
  const FixtureResult r = loadFixture(oneRegister(811, R"([{
      "vNumber": "FV 7/2016", "dNumber": "D 7", "contractorSymbol": "KOW",
      "contractorName": "Zakład", "contractorAddress": "Łódź", "priceFlags": -1,
      "issueDate": "20160414", "grossValue": 123.45, "secondKey": -5, "documentKey": 2147483647,
      "items": [
        {"itemName": "Kawa", "itemTextA": "K-100", "itemTextB": {"hex": "414243444546"},
         "itemTextC": "X7", "quantity": 2.5, "price": 12.34, "vatCode": 5},
        {"quantity": -1.5, "price": "nan"},
        {"quantity": {"stored": -1500}, "price": "inf"},
        {"price": "-inf"},
        {"price": {"stored": 1e300}}
      ]}])"));
  ASSERT_TRUE(r.ok()) << r.error;
  const Document& d = r.registers.at(0).document(0);
  EXPECT_EQ(textOf(d.record, doc::vNumber), "FV 7/2016");
  EXPECT_EQ(textOf(d.record, doc::dNumber), "D 7");
  EXPECT_EQ(textOf(d.record, doc::contractorSymbol), "KOW");
  EXPECT_EQ(textOf(d.record, doc::contractorName), mz("Zakład"));
  EXPECT_EQ(textOf(d.record, doc::contractorAddress), mz("Łódź"));
  EXPECT_EQ(valueOf<std::int16_t>(d.record, doc::priceFlags), -1);
  EXPECT_EQ(textOf(d.record, doc::issueDate), "20160414");
  EXPECT_EQ(valueOf<double>(d.record, doc::grossValue), 1234500.0);
  EXPECT_EQ(valueOf<std::int32_t>(d.record, doc::secondKey), -5);
  // The largest signed 32-bit value, to show that the key passes through without loss.
  EXPECT_EQ(d.documentKey(), 2147483647);

  // Fatal on a mismatch, because the items are indexed without a bounds check from here on.
  ASSERT_EQ(d.items.size(), 5u);
  const auto& first = d.items[0].record;
  EXPECT_EQ(textOf(first, item::itemName), "Kawa");
  EXPECT_EQ(textOf(first, item::itemTextA), "K-100");
  EXPECT_EQ(textOf(first, item::itemTextC), "X7");
  EXPECT_EQ(valueOf<std::int32_t>(first, item::quantity), 2500);
  EXPECT_EQ(valueOf<double>(first, item::price), 123400.0);
  EXPECT_EQ(valueOf<std::int16_t>(first, item::vatCode), 5);
  // A raw text that fills its room has no zero byte, and the price after it is intact.
  EXPECT_EQ(textOf(first, item::itemTextB), "ABCDEF");
  // The last byte of the room belongs to the text, so a reader must stop at the field's size and
  // not rely on a zero byte.
  EXPECT_EQ(first[item::itemTextB.offset + item::itemTextB.size - 1], 'F');

  EXPECT_EQ(valueOf<std::int32_t>(d.items[1].record, item::quantity), -1500);
  // NaN compares unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(valueOf<double>(d.items[1].record, item::price)));
  EXPECT_EQ(valueOf<std::int32_t>(d.items[2].record, item::quantity), -1500);
  EXPECT_EQ(valueOf<double>(d.items[2].record, item::price), INFINITY);
  EXPECT_EQ(valueOf<double>(d.items[3].record, item::price), -INFINITY);
  // Scaling would have made this 1e304; the "stored" form leaves it alone.
  EXPECT_EQ(valueOf<double>(d.items[4].record, item::price), 1e300);
  // Omitted fields are empty and zero.
  EXPECT_EQ(textOf(d.items[3].record, item::itemName), "");
  EXPECT_EQ(valueOf<std::int32_t>(d.items[3].record, item::quantity), 0);
}

TEST(Fixture, FillCoversOnlyTheBytesNoFieldNames) {
  // 171 is 0xAB, the value expected below in the bytes between fields.
  const FixtureResult r = loadFixture(oneRegister(805, R"([{"record": {"fill": 171}, "dNumber": "A"}])"));
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& rec = r.registers[0].document(0).record;
  std::vector<bool> inField(rec.size(), false);
  // Marks the bytes that belong to a field, so the loop below can tell them from the gaps.
  for (const Field& f : doc::kFields)
    for (std::size_t i = 0; i < f.size; ++i) inField[f.offset + i] = true;
  for (std::size_t i = 0; i < rec.size(); ++i) {
    // Fields left out of the JSON are zero here, not 0xAB: the fill reaches just the gaps. Within
    // dNumber the first byte is 'A' and the rest of its room is zero.
    const int expected = !inField[i] ? 0xAB : i == doc::dNumber.offset ? 'A' : 0;
    ASSERT_EQ(rec[i], expected) << "byte " << i;
  }
}

TEST(Fixture, HexBaseRecordIsKeptExceptTheFieldsGiven) {
  std::string hex;
  std::vector<unsigned char> pattern;
  for (std::size_t i = 0; i < kItemRecordSize; ++i) {
    // Neighbouring bytes differ, so a shifted or swapped byte shows. Index 0 gives 3, index 1
    // gives 10, and index 37 gives 262, which the cast reduces to 6.
    pattern.push_back(static_cast<unsigned char>(i * 7 + 3));
    static constexpr char digits[] = "0123456789abcdef";
    // High digit first, then the low one: byte 10 is written as "0a".
    hex += digits[pattern.back() >> 4];
    hex += digits[pattern.back() & 15];
    if (i % 16 == 15) hex += ' ';  // blanks between digits are allowed
  }
  const FixtureResult r = loadFixture(
      oneRegister(811, R"([{"items": [{"record": {"hex": ")" + hex + R"("}, "itemTextB": "xy"}]}])"));
  ASSERT_TRUE(r.ok()) << r.error;
  const auto& rec = r.registers[0].document(0).items.at(0).record;
  // Unlike a fill, a hex base also survives in the named fields that the JSON leaves out;
  // itemTextB alone is replaced.
  for (std::size_t i = 0; i < rec.size(); ++i) {
    // Wraps to a huge value for bytes before the field; the first condition below sends those to
    // the pattern.
    const std::size_t inB = i - item::itemTextB.offset;
    // Setting a text rewrites its whole room: after 'x' and 'y' the remaining bytes must be zero,
    // with nothing left of the pattern.
    const int expected = i < item::itemTextB.offset || inB >= item::itemTextB.size ? pattern[i]
                         : inB == 0                                                ? 'x'
                         : inB == 1                                                ? 'y'
                                                                                   : 0;
    ASSERT_EQ(rec[i], expected) << "byte " << i;
  }
}

TEST(Fixture, SampleFileLoadsInOrder) {
  const FixtureResult r = loadFixtureFile("sample_registers.json");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.registers.size(), 2u);
  // 811 comes before 805, so registers keep the order of the file and are not sorted by number.
  EXPECT_EQ(r.registers[0].number(), 811);
  EXPECT_EQ(r.registers[1].number(), 805);
  ASSERT_EQ(r.registers[0].size(), 3u);
  EXPECT_EQ(textOf(r.registers[0].document(2).record, doc::vNumber), "FV 9/2016");

  // A file that cannot be found is reported through the result like any other error, with its name
  // in the message.
  const FixtureResult missing = loadFixtureFile("no_such_fixture.json");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("no_such_fixture.json"), std::string::npos) << missing.error;
}

TEST(Fixture, SingleDocumentForTestsThatChangeTheRegister) {
  const DocumentResult good = loadDocument(R"({"dNumber": "D 1", "documentKey": 4})", 805);
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.document.documentKey(), 4);

  // The date is a JSON number here, not a string, and is refused although its digits form a valid
  // day.
  const DocumentResult bad = loadDocument(R"({"dNumber": "D 1", "issueDate": 20160414})", 805);
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error.find("\"D 1\", field issueDate"), std::string::npos) << bad.error;
}

}  // namespace
}  // namespace talmor::reg
