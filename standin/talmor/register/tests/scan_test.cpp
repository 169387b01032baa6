/*
 * Drives the store's scan services as a caller does: prepare a key, begin a scan, take records
 * until ScanNext stops returning 1, and end the scan even when it was empty or refused. Records
 * are read from the buffers behind the two table descriptors, so document and item scans can be
 * nested without disturbing each other. Besides the delivered records, the tests watch the store's
 * counters, which reveal a scan left open or a call refused. Bad keys, foreign states and changes
 * to a register between and during scans are covered too, as is a large register.
 */
#include "standin/talmor/register/register_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "standin/talmor/register/fixture.h"

namespace talmor::reg {
namespace {

constexpr std::uint16_t kV = 811;

// Room for a key block or scan state with guard bytes after it, so a write
// past the room shows.
template <std::size_t N>
struct Guarded {
  static constexpr unsigned char kGuard = 0x5A;
  // The first N bytes are the room handed to the store, and the last 16 are the guard.
  std::array<unsigned char, N + 16> bytes;
  // Filling the room as well means that the store gets no zeroed memory to lean on.
  Guarded() { bytes.fill(kGuard); }
  void* data() { return bytes.data(); }
  bool guardIntact() const {
    // Starts at N, since the store may change anything before it.
    for (std::size_t i = N; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
};
using Key = Guarded<kKeyBlockSize>;
using State = Guarded<kScanStateSize>;

// Gives each test a fresh store loaded with the sample registers, so counters start from zero and
// changes to a register stay within one test.
class Scans : public ::testing::Test {
 protected:
  void SetUp() override {
    FixtureResult f = loadFixtureFile("sample_registers.json");
    // A fatal failure in SetUp keeps the test body from running on an empty store.
    ASSERT_TRUE(f.ok()) << f.error;
    store.load(std::move(f.registers));
  }

  host::TableDescriptor* docs() { return store.descriptor(kDocumentTable); }
  host::TableDescriptor* items() { return store.descriptor(kItemTable); }
  // Refers to the store's own buffer: the next successful ScanNext on a document scan overwrites
  // it, so copy the record if it must outlive that call.
  const DocumentBytes& docRecord() { return *static_cast<const DocumentBytes*>(docs()->currentRecord); }
  const ItemBytes& itemRecord() { return *static_cast<const ItemBytes*>(items()->currentRecord); }

  // The register's documents as a scan delivers them, by the field given.
  std::vector<std::string> listDocuments(std::uint16_t reg, const Field& number) {
    std::vector<std::string> out;
    Key key;
    State scan;
    // The descriptor variable may be null when the caller picks the descriptor itself.
    store.PrepareRegisterKey(reg, nullptr, key.data(), 0);
    if (store.ScanBegin(scan.data(), docs(), reg, key.data(), 0, 0))
      while (store.ScanNext(scan.data()) == 1) out.emplace_back(textOf(docRecord(), number));
    // Outside the condition on purpose: a scan for which ScanBegin returned 0 is open too and
    // would otherwise stay counted.
    store.ScanEnd(scan.data());
    return out;
  }

  // "number/itemName" of every item of every document, the way the export
  // walks them, checking that the item scan leaves the document record alone.
  std::vector<std::string> listItems(std::uint16_t reg) {
    std::vector<std::string> out;
    Key key, itemKey;
    State scan, itemScan;
    store.PrepareRegisterKey(reg, nullptr, key.data(), 0);
    if (store.ScanBegin(scan.data(), docs(), reg, key.data(), 0, 0)) {
      while (store.ScanNext(scan.data()) == 1) {
        // A copy and not a reference, or the comparison after the item scan would compare the
        // buffer with itself.
        const DocumentBytes before = docRecord();
        // Documents listed this way need a non-zero key, because key 0 would select the items of
        // the whole register.
        const std::int32_t documentKey = valueOf<std::int32_t>(before, doc::documentKey);
        const std::uint16_t itemReg = RegisterStore::GetItemRegister(reg);
        // The key block and the item state are used again for each document, which is allowed
        // because the previous item scan has been ended.
        store.PrepareRegisterKey(itemReg, nullptr, itemKey.data(), documentKey);
        if (store.ScanBegin(itemScan.data(), items(), itemReg, itemKey.data(), 0, 0))
          while (store.ScanNext(itemScan.data()) == 1)
            out.push_back(std::string(textOf(before, doc::vNumber)) + "/" +
                          std::string(textOf(itemRecord(), item::itemName)));
        store.ScanEnd(itemScan.data());
        EXPECT_EQ(docRecord(), before);
      }
    }
    store.ScanEnd(scan.data());
    EXPECT_TRUE(key.guardIntact() && itemKey.guardIntact() && scan.guardIntact() && itemScan.guardIntact());
    return out;
  }

  RegisterStore store;
};

TEST_F(Scans, DescriptorsCarryTheHostsRecordSizes) {
  ASSERT_NE(docs(), nullptr);
  ASSERT_NE(items(), nullptr);
  EXPECT_EQ(docs()->recordSize, 980);
  EXPECT_EQ(items()->recordSize, 298);
  // Other table numbers give null instead of a descriptor.
  EXPECT_EQ(store.descriptor(46), nullptr);
}

TEST_F(Scans, DocumentsComeInRegisterOrderAndEveryScanIsEnded) {
  // The order is that of the register, not of the document numbers: 7, 2, 9.
  EXPECT_EQ(listDocuments(kV, doc::vNumber), (std::vector<std::string>{"FV 7/2016", "FV 2/2016", "FV 9/2016"}));
  EXPECT_EQ(listDocuments(805, doc::dNumber), (std::vector<std::string>{"PA 1/2016"}));
  const ScanCounters c = store.counters();
  EXPECT_EQ(c.begun, 2);
  EXPECT_EQ(c.ended, 2);
  EXPECT_EQ(c.open, 0);
  EXPECT_EQ(c.documentScans, 2);
  EXPECT_EQ(c.refused, 0);
}

TEST_F(Scans, WholeRecordIsDeliveredAsStored) {
  Key key;
  State scan;
  store.PrepareRegisterKey(kV, nullptr, key.data(), 0);
  ASSERT_EQ(store.ScanBegin(scan.data(), docs(), kV, key.data(), 0, 0), 1);
  // Compares all bytes of each record, including those that belong to no field.
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(store.ScanNext(scan.data()), 1);
    EXPECT_EQ(docRecord(), store.find(kV)->document(i).record) << "document " << i;
  }
  EXPECT_EQ(store.ScanNext(scan.data()), 0);
  // Calling again after the last record is harmless and, as the counter below shows, not a
  // refusal.
  EXPECT_EQ(store.ScanNext(scan.data()), 0);  // and stays ended
  store.ScanEnd(scan.data());
  EXPECT_EQ(store.counters().refused, 0);
}

TEST_F(Scans, ItemScansFollowTheirDocumentByKey) {
  EXPECT_EQ(RegisterStore::GetItemRegister(811), 1811);
  EXPECT_EQ(RegisterStore::GetItemRegister(805), 1805);
  EXPECT_EQ(listItems(kV),
            (std::vector<std::string>{"FV 7/2016/Kawa  mielona   250 g", "FV 7/2016/Herbata", "FV 9/2016/Zwrot"}));
  const ScanCounters c = store.counters();
  EXPECT_EQ(c.documentScans, 1);
  // One item scan per document, so three for three documents, although the second has no items.
  EXPECT_EQ(c.itemScans, 3);  // also for the document without items
  EXPECT_EQ(c.open, 0);
  EXPECT_EQ(c.begun, c.ended);
  EXPECT_EQ(c.refused, 0);
}

TEST_F(Scans, EmptyScansStillNeedTheirEnd) {
  // ScanBegin returns 0 in all four cases, yet none is an error; the refused counter is what
  // separates an empty scan from a rejected one.
  const struct {
    const char* what;
    std::uint16_t reg;
    std::int32_t documentKey;
    bool items;
  } cases[] = {
      {"register without documents", 812, 0, false},
      {"document without items", 1811, 2, true},
      {"key no document has", 1811, 12345, true},
      {"key of a document in another register", 1811, 1, true},
  };
  store.registerFor(812);
  for (const auto& c : cases) {
    Key key;
    State scan;
    store.PrepareRegisterKey(c.reg, nullptr, key.data(), c.documentKey);
    EXPECT_EQ(store.ScanBegin(scan.data(), c.items ? items() : docs(), c.reg, key.data(), 0, 0), 0) << c.what;
    // The scan counts as open although ScanBegin returned 0, and stays so until ScanEnd.
    EXPECT_EQ(store.counters().open, 1) << c.what;
    EXPECT_EQ(store.ScanNext(scan.data()), 0) << c.what;
    store.ScanEnd(scan.data());
    EXPECT_EQ(store.counters().open, 0) << c.what;
  }
  EXPECT_EQ(store.counters().refused, 0);
}

TEST_F(Scans, KeysSelectDocumentsOrEveryItem) {
  Key key;
  State scan;
  // With a key, a document scan yields the documents that carry it, here a single one.
  store.PrepareRegisterKey(kV, nullptr, key.data(), 9);
  ASSERT_EQ(store.ScanBegin(scan.data(), docs(), kV, key.data(), 0, 0), 1);
  ASSERT_EQ(store.ScanNext(scan.data()), 1);
  EXPECT_EQ(textOf(docRecord(), doc::vNumber), "FV 9/2016");
  EXPECT_EQ(store.ScanNext(scan.data()), 0);
  store.ScanEnd(scan.data());

  // Key 0 on the item register: every item of the register.
  store.PrepareRegisterKey(1811, nullptr, key.data(), 0);
  int n = 0;
  if (store.ScanBegin(scan.data(), items(), 1811, key.data(), 0, 0))
    while (store.ScanNext(scan.data()) == 1) ++n;
  store.ScanEnd(scan.data());
  EXPECT_EQ(n, 3);
}

TEST_F(Scans, DescriptorVariableReceivesTheTableToScan) {
  Key key;
  host::TableDescriptor* var = nullptr;
  store.PrepareRegisterKey(kV, &var, key.data(), 0);
  EXPECT_EQ(var, docs());
  // The register number alone decides the table: 811 gives the document descriptor and 1811 the
  // item one.
  store.PrepareRegisterKey(RegisterStore::GetItemRegister(kV), &var, key.data(), 7);
  EXPECT_EQ(var, items());
}

TEST_F(Scans, BadKeysAndDescriptorsOpenAnEmptyRefusedScan) {
  struct Case {
    const char* what;
    // Damages the prepared key block; the last two cases leave it intact and go wrong in the
    // arguments of ScanBegin instead.
    void (*spoil)(unsigned char* key);
    std::uint16_t scanReg;
    bool itemDescriptor;
  };
  // Flipping a bit of byte 8 turns document key 0 into 1, which no longer fits the check value
  // over bytes 0 to 11. The block prepared for 811 is also refused for a scan of 805, as the
  // register is part of it.
  const Case cases[] = {
      {"never prepared", [](unsigned char* k) { std::memset(k, 0xCD, kKeyBlockSize); }, kV, false},
      {"document key changed after preparing", [](unsigned char* k) { k[8] ^= 1; }, kV, false},
      {"prepared for another register", [](unsigned char*) {}, 805, false},
      {"item descriptor for documents", [](unsigned char*) {}, kV, true},
  };
  for (const auto& c : cases) {
    // Sets the counts back so that each case can expect exactly one refusal.
    store.resetCounters();
    Key key;
    State scan;
    store.PrepareRegisterKey(kV, nullptr, key.data(), 0);
    c.spoil(static_cast<unsigned char*>(key.data()));
    const DocumentBytes before = docRecord();
    EXPECT_EQ(store.ScanBegin(scan.data(), c.itemDescriptor ? items() : docs(), c.scanReg, key.data(), 0, 0), 0)
        << c.what;
    EXPECT_EQ(store.ScanNext(scan.data()), 0) << c.what;
    // A refused scan must leave the record buffer as it was.
    EXPECT_EQ(docRecord(), before) << c.what;
    store.ScanEnd(scan.data());
    const ScanCounters n = store.counters();
    // Just ScanBegin is counted: the ScanNext and ScanEnd that follow act on a properly opened,
    // empty scan.
    EXPECT_EQ(n.refused, 1) << c.what;
    EXPECT_EQ(n.open, 0) << c.what;
    EXPECT_TRUE(key.guardIntact() && scan.guardIntact()) << c.what;
  }
  // No key block at all.
  store.resetCounters();
  State scan;
  EXPECT_EQ(store.ScanBegin(scan.data(), docs(), kV, nullptr, 0, 0), 0);
  store.ScanEnd(scan.data());
  EXPECT_EQ(store.counters().refused, 1);
  EXPECT_EQ(store.counters().open, 0);
}

TEST_F(Scans, StatesThatNameNoOpenScanAreRefused) {
  Key key;
  State scan, garbage, copy;
  // Covers the state's room but not the guard bytes, which are checked at the end.
  std::memset(garbage.data(), 0xCD, kScanStateSize);
  store.PrepareRegisterKey(kV, nullptr, key.data(), 0);
  ASSERT_EQ(store.ScanBegin(scan.data(), docs(), kV, key.data(), 0, 0), 1);
  // Byte for byte the same state at another address, which the store must still tell from the
  // original.
  std::memcpy(copy.data(), scan.data(), kScanStateSize);

  const DocumentBytes before = docRecord();
  EXPECT_EQ(store.ScanNext(garbage.data()), 0);
  EXPECT_EQ(store.ScanNext(copy.data()), 0);
  EXPECT_EQ(store.ScanNext(nullptr), 0);
  EXPECT_EQ(docRecord(), before);
  store.ScanEnd(copy.data());
  // Garbage, copy and null in ScanNext, plus the copy in ScanEnd: four refusals.
  EXPECT_EQ(store.counters().refused, 4);
  EXPECT_EQ(store.counters().open, 1);  // the copy did not end the scan

  // The refused calls neither moved nor closed the real scan, so it still delivers its first
  // record.
  EXPECT_EQ(store.ScanNext(scan.data()), 1);
  store.ScanEnd(scan.data());
  store.ScanEnd(scan.data());  // a second end is refused
  EXPECT_EQ(store.ScanNext(scan.data()), 0);
  const ScanCounters c = store.counters();
  EXPECT_EQ(c.ended, 1);
  EXPECT_EQ(c.open, 0);
  // The four from before, the second ScanEnd and the ScanNext on the ended state.
  EXPECT_EQ(c.refused, 6);
  EXPECT_TRUE(scan.guardIntact() && garbage.guardIntact() && copy.guardIntact());
}

TEST_F(Scans, ScanWithoutEndStaysCountedAsOpen) {
  Key key;
  State scan;
  store.PrepareRegisterKey(kV, nullptr, key.data(), 0);
  store.ScanBegin(scan.data(), docs(), kV, key.data(), 0, 0);
  // Overwrites the state's bytes and with them the first scan's id, so no call can reach that scan
  // again and it remains open.
  store.ScanBegin(scan.data(), docs(), kV, key.data(), 0, 0);  // state reused without its end
  store.ScanEnd(scan.data());
  EXPECT_EQ(store.counters().begun, 2);
  EXPECT_EQ(store.counters().ended, 1);
  EXPECT_EQ(store.counters().open, 1);
}

TEST_F(Scans, LaterScansSeeChangedAndAddedDocuments) {
  Register& reg = *store.find(kV);
  // Edits the stored record in place, without loading the register anew.
  ASSERT_TRUE(setText(reg.edit(1).record, doc::vNumber, "FV 2a/2016"));
  DocumentResult added = loadDocument(
      R"({"vNumber": "FV 10/2016", "documentKey": 10, "items": [{"itemName": "Nowa"}]})", kV);
  ASSERT_TRUE(added.ok()) << added.error;
  reg.add(std::move(added.document));
  // Keys can move: the item scan follows the document's new key.
  setValue<std::int32_t>(reg.edit(0).record, doc::documentKey, 70);

  EXPECT_EQ(listDocuments(kV, doc::vNumber),
            (std::vector<std::string>{"FV 7/2016", "FV 2a/2016", "FV 9/2016", "FV 10/2016"}));
  EXPECT_EQ(listItems(kV), (std::vector<std::string>{"FV 7/2016/Kawa  mielona   250 g", "FV 7/2016/Herbata",
                                                     "FV 9/2016/Zwrot", "FV 10/2016/Nowa"}));
  Key key;
  State scan;
  // Key 7 belonged to the first document before it was changed to 70, so a scan for the old key
  // must find nothing.
  store.PrepareRegisterKey(1811, nullptr, key.data(), 7);
  EXPECT_EQ(store.ScanBegin(scan.data(), items(), 1811, key.data(), 0, 0), 0);
  store.ScanEnd(scan.data());
}

TEST_F(Scans, DocumentAddedDuringAScanIsReached) {
  Key key;
  State scan;
  store.PrepareRegisterKey(805, nullptr, key.data(), 0);
  // Key 0 makes the scan walk positions in the register itself, not a list fixed at the start,
  // which is why an added document can be reached.
  ASSERT_EQ(store.ScanBegin(scan.data(), docs(), 805, key.data(), 0, 0), 1);
  ASSERT_EQ(store.ScanNext(scan.data()), 1);
  Document d;
  setText(d.record, doc::dNumber, "PA 2/2016");
  // Added after the register's one document was delivered and before the scan reported its end.
  store.find(805)->add(d);
  ASSERT_EQ(store.ScanNext(scan.data()), 1);
  EXPECT_EQ(textOf(docRecord(), doc::dNumber), "PA 2/2016");
  EXPECT_EQ(store.ScanNext(scan.data()), 0);
  store.ScanEnd(scan.data());
}

// 30,000 documents of 5 items, walked the way the export walks them: every
// item comes with its own document.
TEST(ScansAtScale, EveryItemReachesItsDocument) {
  constexpr int kDocuments = 30000, kItems = 5;
  RegisterStore store;
  Register& reg = store.registerFor(805);
  for (int i = 0; i < kDocuments; ++i) {
    Document d;
    setValue<std::int32_t>(d.record, doc::documentKey, 1000 + i);
    for (int k = 0; k < kItems; ++k) {
      Item it;
      // The quantity encodes its owner: item 4 of the document with key 1003 holds 10034, so an
      // item delivered with the wrong document or out of order is noticed.
      setValue<std::int32_t>(it.record, item::quantity, (1000 + i) * 10 + k);
      d.items.push_back(it);
    }
    reg.add(std::move(d));
  }
  host::TableDescriptor* docs = store.descriptor(kDocumentTable);
  host::TableDescriptor* items = store.descriptor(kItemTable);
  std::array<unsigned char, kKeyBlockSize> key{}, itemKey{};
  std::array<unsigned char, kScanStateSize> scan{}, itemScan{};

  // Mismatches are counted and checked once at the end, so a failure does not print up to 150,000
  // messages.
  long delivered = 0, wrong = 0;
  store.PrepareRegisterKey(805, nullptr, key.data(), 0);
  if (store.ScanBegin(scan.data(), docs, 805, key.data(), 0, 0)) {
    while (store.ScanNext(scan.data()) == 1) {
      const auto documentKey = valueOf<std::int32_t>(*static_cast<const DocumentBytes*>(docs->currentRecord),
                                                     doc::documentKey);
      store.PrepareRegisterKey(1805, nullptr, itemKey.data(), documentKey);
      int k = 0;
      // k restarts for each document and serves as the expected position of the item.
      if (store.ScanBegin(itemScan.data(), items, 1805, itemKey.data(), 0, 0))
        for (; store.ScanNext(itemScan.data()) == 1; ++k, ++delivered)
          if (valueOf<std::int32_t>(*static_cast<const ItemBytes*>(items->currentRecord), item::quantity) !=
              documentKey * 10 + k)
            ++wrong;
      store.ScanEnd(itemScan.data());
    }
  }
  store.ScanEnd(scan.data());
  EXPECT_EQ(delivered, long{kDocuments} * kItems);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(store.counters().open, 0);
  // One document scan and one item scan for each of the 30,000 documents.
  EXPECT_EQ(store.counters().begun, kDocuments + 1);
}

}  // namespace
}  // namespace talmor::reg
