// The plug-in's view of the two host records, on byte buffers laid out as the
// host delivers them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "export/records.h"

namespace {

using merdal::Field;
using merdal::SalesDocumentRecord;
using merdal::SalesItemRecord;

template <std::size_t N>
struct Record {
  std::array<unsigned char, N> bytes{};
  void text(Field f, std::string_view s) {
    ASSERT_LE(s.size(), f.room);
    std::memcpy(bytes.data() + f.offset, s.data(), s.size());
    if (s.size() < f.room) bytes[f.offset + s.size()] = 0;
  }
  template <class T>
  void value(Field f, T v) {
    le::write(bytes.data(), f.offset, v);
  }
};
using DocumentBytes = Record<merdal::doc::kSize>;
using ItemBytes = Record<merdal::item::kSize>;

TEST(Records, DocumentNumberByRegister) {
  DocumentBytes r;
  r.text(merdal::doc::vNumber, "FV 7/2016");
  r.text(merdal::doc::dNumber, "PA 9/2016");
  const SalesDocumentRecord d(r.bytes.data());
  EXPECT_EQ(merdal::documentNumber(d, 811), "FV 7/2016");
  EXPECT_EQ(merdal::documentNumber(d, 805), "PA 9/2016");
  EXPECT_EQ(merdal::documentNumber(d, 806), "PA 9/2016") << "any register but 811 uses dNumber";
}

// The register rules: which registers export, and which numbers from vNumber
// and marks its lines V; a register beside either is neither.
TEST(Records, RegisterRules) {
  const struct {
    std::uint16_t reg;
    bool exports;
    bool fromVNumber;
  } cases[] = {{805, true, false},  {811, true, true},   {804, false, false}, {806, false, false},
               {810, false, false}, {812, false, false}, {0, false, false},   {65535, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(merdal::isExportRegister(c.reg), c.exports) << c.reg;
    EXPECT_EQ(merdal::numbersFromVNumber(c.reg), c.fromVNumber) << c.reg;
  }
}

TEST(Records, PricesAreGrossOnBitZeroOnly) {
  const struct {
    std::int16_t flags;
    bool gross;
  } cases[] = {{0, false}, {1, true}, {-1, true}, {2, false}, {-2, false}, {3, true}, {-32767, true}, {0x7FFE, false}};
  for (const auto& c : cases) {
    DocumentBytes r;
    r.value(merdal::doc::priceFlags, c.flags);
    r.bytes[merdal::doc::priceFlags.offset - 1] = 0xFF;  // neighbours are not read
    r.bytes[merdal::doc::priceFlags.offset + 2] = 0xFF;
    EXPECT_EQ(merdal::pricesAreGross(SalesDocumentRecord(r.bytes.data())), c.gross) << "priceFlags " << c.flags;
  }
}

TEST(Records, QuantityKeepsItsSignAndThreeDecimals) {
  const struct {
    std::int32_t stored;
    const char* shown;
  } cases[] = {{-1500, "-1.500"}, {0, "0.000"}, {2500, "2.500"}, {1, "0.001"}, {-1, "-0.001"}, {10000, "10.000"}};
  for (const auto& c : cases) {
    ItemBytes r;
    r.value(merdal::item::quantity, c.stored);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.3f", merdal::quantityUnits(SalesItemRecord(r.bytes.data()).quantity()));
    EXPECT_STREQ(shown, c.shown) << "stored " << c.stored;
  }
}

TEST(Records, DoublesAtOddOffsetsAndTheirUnits) {
  DocumentBytes d;
  d.value(merdal::doc::grossValue, 615000.0);  // at 0x103
  ItemBytes i;
  i.value(merdal::item::price, 123400.0);
  const SalesDocumentRecord document(d.bytes.data());
  EXPECT_EQ(document.grossValue(), 615000.0);
  EXPECT_DOUBLE_EQ(merdal::listAmount(document.grossValue()), 61.5);
  EXPECT_EQ(merdal::lineAmount(SalesItemRecord(i.bytes.data()).price()), 12.34);

  // The same value read at every alignment of the buffer itself.
  alignas(8) unsigned char raw[merdal::doc::kSize + 8] = {};
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::memset(raw, 0, sizeof raw);
    le::write(raw + shift, merdal::doc::grossValue.offset, -1234.5);
    EXPECT_EQ(SalesDocumentRecord(raw + shift).grossValue(), -1234.5) << "shift " << shift;
  }
}

TEST(Records, TextsEndAtTheirZeroOrAtTheirRoom) {
  DocumentBytes r;
  // A symbol that fills its room with no zero, followed by the name.
  std::memset(r.bytes.data() + merdal::doc::contractorSymbol.offset, 'S', merdal::doc::contractorSymbol.room);
  r.text(merdal::doc::contractorName, "NAME");
  // An empty address whose bytes after the zero still hold text.
  r.text(merdal::doc::contractorAddress, "");
  std::memcpy(r.bytes.data() + merdal::doc::contractorAddress.offset + 1, "stale", 5);

  const SalesDocumentRecord d(r.bytes.data());
  EXPECT_EQ(d.contractorSymbol(), std::string(17, 'S'));
  EXPECT_EQ(d.contractorName(), "NAME");
  EXPECT_EQ(d.contractorAddress(), "");

  // A copy for the host always has its zero inside.
  const merdal::FieldText<merdal::doc::contractorSymbol> copy(d.contractorSymbol());
  EXPECT_EQ(sizeof copy.bytes, 18u);
  EXPECT_STREQ(copy, std::string(17, 'S').c_str());
}

// Every field filled to its whole room with its own byte: each accessor sees
// exactly its own bytes, none of a neighbour's.
TEST(Records, EveryFieldAtItsOffset) {
  DocumentBytes d;
  std::memset(d.bytes.data(), '#', d.bytes.size());
  const Field docTexts[] = {merdal::doc::vNumber,        merdal::doc::dNumber,           merdal::doc::contractorSymbol,
                            merdal::doc::contractorName, merdal::doc::contractorAddress, merdal::doc::issueDate};
  for (std::size_t k = 0; k < std::size(docTexts); ++k)
    std::memset(d.bytes.data() + docTexts[k].offset, 'a' + static_cast<int>(k), docTexts[k].room);
  d.value(merdal::doc::priceFlags, std::int16_t{-3});
  d.value(merdal::doc::grossValue, 1.25);
  d.value(merdal::doc::secondKey, std::int32_t{-7});
  d.value(merdal::doc::documentKey, std::int32_t{0x01020304});

  const SalesDocumentRecord doc(d.bytes.data());
  EXPECT_EQ(doc.vNumber(), std::string(17, 'a'));
  EXPECT_EQ(doc.dNumber(), std::string(17, 'b'));
  EXPECT_EQ(doc.contractorSymbol(), std::string(17, 'c'));
  EXPECT_EQ(doc.contractorName(), std::string(101, 'd'));
  EXPECT_EQ(doc.contractorAddress(), std::string(65, 'e'));
  EXPECT_EQ(doc.issueDate(), std::string(29, 'f'));
  EXPECT_EQ(doc.priceFlags(), -3);
  EXPECT_EQ(doc.grossValue(), 1.25);
  EXPECT_EQ(doc.secondKey(), -7);
  EXPECT_EQ(doc.documentKey(), 0x01020304);
  EXPECT_EQ(d.bytes[0x3CC], 0xF9) << "little-endian";

  ItemBytes i;
  std::memset(i.bytes.data(), '#', i.bytes.size());
  std::memset(i.bytes.data() + merdal::item::itemName.offset, 'n', merdal::item::itemName.room);
  std::memset(i.bytes.data() + merdal::item::itemTextA.offset, 'A', merdal::item::itemTextA.room);
  std::memset(i.bytes.data() + merdal::item::itemTextB.offset, 'B', merdal::item::itemTextB.room);
  std::memset(i.bytes.data() + merdal::item::itemTextC.offset, 'C', merdal::item::itemTextC.room);
  i.value(merdal::item::quantity, std::int32_t{-1500});
  i.value(merdal::item::price, 99.5);
  i.value(merdal::item::vatCode, std::int16_t{8});

  const SalesItemRecord item(i.bytes.data());
  EXPECT_EQ(item.itemName(), std::string(121, 'n'));
  EXPECT_EQ(item.itemTextA(), std::string(17, 'A'));
  EXPECT_EQ(item.itemTextB(), std::string(6, 'B'));
  EXPECT_EQ(item.itemTextC(), std::string(56, 'C'));
  EXPECT_EQ(item.quantity(), -1500);
  EXPECT_EQ(item.price(), 99.5);
  EXPECT_EQ(item.vatCode(), 8);
}

}  // namespace
