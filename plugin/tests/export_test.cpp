// Ctrl+1 end to end: the options, the list, the file, the delivery, in the
// stand-in host with register data. Every command is also checked by the
// fixture for what holds on every path (handed on once, record put back,
// nothing left behind).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_values.h"
#include "standin/harness/export_scenario.h"
#include "standin/harness/missing_entries.h"
#include "standin/talmor/register/fixture.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register_control.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"

namespace {

using harness::ExportScenario;
using harness::message;

// Register 811 in scan order: FV 7 (the worked example), FV 2 (two items, net
// prices), FV 3 (no items). Register 805: the same documents' other numbers.
const char* kRegisters = R"({ "registers": [
  { "number": 811, "documents": [
    { "vNumber": "FV 7/2016", "dNumber": "D 7", "contractorSymbol": "KAWA",
      "contractorName": "Kawiarnia  Pod   Łabędziem", "contractorAddress": "Toruń, Rynek 12",
      "priceFlags": 1, "issueDate": "20160414", "grossValue": 30.85, "documentKey": 107, "secondKey": 2107,
      "items": [ { "itemName": "Kawa  mielona   250 g", "itemTextA": "K-100", "itemTextB": "B2",
                   "itemTextC": "X7", "quantity": 2.5, "price": 12.34, "vatCode": 5 } ] },
    { "vNumber": "FV 2/2016", "dNumber": "D 2", "contractorSymbol": "OPAK",
      "contractorName": "Opakowania Zwrotne", "contractorAddress": "Lublin, ul. Źródlana 3",
      "priceFlags": 0, "issueDate": "20160220", "grossValue": 61.5, "documentKey": 102, "secondKey": 2102,
      "items": [ { "itemName": "Skrzynka", "itemTextA": "SK-1", "itemTextB": "szt", "itemTextC": "-",
                   "quantity": 10, "price": 5.0, "vatCode": 0 },
                 { "itemName": "Kaucja", "itemTextA": "KAUC", "itemTextB": "szt", "itemTextC": "-",
                   "quantity": { "stored": -1500 }, "price": 5.0, "vatCode": 8 } ] },
    { "vNumber": "FV 3/2016", "dNumber": "D 3", "contractorName": "Bez pozycji",
      "issueDate": "20160301", "documentKey": 103, "secondKey": 2103 } ] },
  { "number": 805, "documents": [
    { "vNumber": "V 9", "dNumber": "PA 9/2016", "contractorName": "Żabka", "priceFlags": 1,
      "issueDate": "20160105", "documentKey": 9, "secondKey": 1009,
      "items": [ { "itemName": "Woda", "itemTextA": "W-1", "itemTextB": "szt", "itemTextC": "590",
                   "quantity": 6, "price": 1.99, "vatCode": 9 } ] } ] } ] })";

const std::string kWorkedExample =
    "ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n";
const std::string kCrates = "ZAKL:20160220:SK-1:-:Skrzynka:T:6.15::szt:10.000:23:FV 2/2016:+:V:01:2::\r\n";
const std::string kDeposit = "ZAKL:20160220:KAUC:-:Kaucja:O:5.00::szt:-1.500:OP:FV 2/2016:+:V:01:2::\r\n";

const std::string kOptions = "F7 'ZAKL' F8 '01' F12";  // firm and branch, no filter
const auto kSaved = message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz);
const auto kNotSaved = message("ShowMessage", "Uwaga", "Dokumentu nie zapisano!"_mz);
const auto kNothingMatches = message("ShowMessage", "Błąd"_mz, "Brak dokumentów spełniających kryteria!"_mz);
const auto kNoMemory = message("ShowMessageF", "Błąd"_mz,
                               "Błąd podczas alokowania pamięci w merdal!\nOperacja niekompletna!"_mz);

class Export : public ExportScenario {
 protected:
  void SetUp() override {
    ExportScenario::SetUp();
    startWith(kRegisters);
  }
};

TEST_F(Export, WorkedExampleLineExactly) {
  runCommand(811, {"F4 'kawiar' " + kOptions, "INS F12"});
  EXPECT_EQ(talmor::tableOptions(),
            (std::vector<talmor::TableOption>{{talmor::table(host::kItemTable), host::kItemTableOption}}))
      << "the item table's option, once";
  EXPECT_EQ(delivered(), kWorkedExample);
  EXPECT_EQ(shown(), std::vector{kSaved});
  EXPECT_EQ(leftOnDisk(), std::nullopt) << "deleted after the delivery";
}

TEST_F(Export, MarkedDocumentsInRegisterScanOrder) {
  runCommand(811, {kOptions, "Ctrl-INS F12"});
  ASSERT_EQ(dialogsShown().size(), 2u);
  EXPECT_EQ(dialogsShown()[1].rows, 3) << "every document with both keys";
  // Listed by number (FV 2, FV 3, FV 7); written in the register's order.
  EXPECT_EQ(delivered(), kWorkedExample + kCrates + kDeposit);
  EXPECT_EQ(shown(), std::vector{kSaved});
}

TEST_F(Export, OtherRegisterUsesTheOtherNumberAndLetter) {
  runCommand(805, {kOptions, "INS F12"});
  EXPECT_EQ(delivered(), "ZAKL:20160105:W-1:590:Woda:T:1.99::szt:6.000:NP:PA 9/2016:+:D:01:2::\r\n");
}

TEST_F(Export, ListShowsMarksNumbersContractorsAmountsDates) {
  runCommand(811, {kOptions, "INS @ Esc"});
  const auto runs = dialogsShown();
  ASSERT_EQ(runs.size(), 2u);
  const std::string& list = runs[1].pictures.at(0);
  // Sorted by number; contractor blanks collapsed; the marked row first.
  const auto first = list.find("»");
  const auto second = list.find("FV 3/2016");
  ASSERT_NE(first, std::string::npos) << list;
  EXPECT_LT(list.find("FV 2/2016"), second);
  EXPECT_LT(second, list.find("FV 7/2016"));
  EXPECT_NE(list.find("Kawiarnia Pod Łabędziem"), std::string::npos) << list;
  EXPECT_NE(list.find("61.50"), std::string::npos);
  EXPECT_NE(list.find("2016-04-14"), std::string::npos);
}

TEST_F(Export, OptionsCancelledStopsBeforeTheList) {
  talmor::setProfileValue("merdal.ini", "merdal", "Opcje", R"("","","","","","ABC","")");
  runCommand(811, {"F7 'ZAKL' Esc"});
  EXPECT_EQ(dialogsShown().size(), 1u) << "no list";
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Opcje"), R"("","","","","","ABC","")");
  EXPECT_EQ(delivered(), std::nullopt);
}

TEST_F(Export, ListCancelledWritesNothing) {
  runCommand(811, {kOptions, "Ctrl-INS Esc"});
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(delivered(), std::nullopt);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
}

TEST_F(Export, NoMatchingDocument) {
  runCommand(811, {"F6 'NIKT' " + kOptions});
  EXPECT_EQ(dialogsShown().size(), 1u) << "no list dialog";
  EXPECT_EQ(shown(), std::vector{kNothingMatches});
}

TEST_F(Export, AcceptedWithNothingMarked) {
  runCommand(811, {kOptions, "F12"});
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(delivered(), std::nullopt);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
}

TEST_F(Export, MarkedDocumentWithoutItemsHandsOverAnEmptyFile) {
  runCommand(811, {kOptions, "Down INS F12"});  // FV 3/2016
  EXPECT_EQ(delivered(), "");
  EXPECT_EQ(shown(), std::vector{kSaved});
}

TEST_F(Export, NoItemTable) {
  talmor::setTable(host::kItemTable, std::nullopt);
  runCommand(811, {});
  EXPECT_TRUE(dialogsShown().empty());
  EXPECT_EQ(shown(), std::vector{message("ShowMessageF", "Błąd"_mz, "Błąd operacji dyskowej w merdal!"_mz)});
}

TEST_F(Export, RefusedDeliveryLeavesTheFileAndTheNextRunOverwritesIt) {
  talmor::refuseDelivery(true);
  runCommand(811, {kOptions, "Ctrl-INS F12"});
  EXPECT_EQ(shown(), std::vector{kNotSaved});
  EXPECT_EQ(leftOnDisk(), kWorkedExample + kCrates + kDeposit);

  talmor::refuseDelivery(false);
  runCommand(811, {"F4 'kawiar' F12", "INS F12"});
  EXPECT_EQ(delivered(), kWorkedExample);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
}

TEST_F(Export, DocumentThatNoLongerPassesTheFilterIsNotWritten) {
  talmor::afterDialog() = [](const talmor::DialogRun& run) {
    if (run.dialog != 1002) return;
    std::string error;
    auto changed = talmor::reg::loadDocument(
        R"({ "vNumber": "FV 7/2016", "contractorName": "Kawiarnia", "issueDate": "20170101",
             "documentKey": 107, "secondKey": 2107,
             "items": [ { "itemName": "Kawa", "quantity": 1, "price": 1, "vatCode": 5 } ] })",
        811);
    ASSERT_TRUE(changed.ok()) << changed.error;
    talmor::registers().registerFor(811).edit(0) = changed.document;
  };
  runCommand(811, {"F3 '20161231' " + kOptions, "Ctrl-INS F12"});
  EXPECT_EQ(delivered(), kCrates + kDeposit);
}

TEST_F(Export, OtherCommandsAndRegistersAreOnlyHandedOn) {
  for (auto [event, reg] : {std::pair{231, 806}, {232, 805}, {230, 811}}) {
    runCommand(static_cast<host::u16>(reg), {}, event);
    EXPECT_TRUE(dialogsShown().empty());
    EXPECT_TRUE(shown().empty());
  }
  EXPECT_TRUE(talmor::tableOptions().empty()) << "untouched: not even the item table's option";
}

// A host may deliver register commands from inside its dialog loop. While
// the export runs, each is handed on at once, unchanged, with the host's
// result (the fixture checks that): no second export, no message of its own,
// and the export ends as it would have without them.
TEST_F(Export, CommandsFromInsideTheDialogsAreOnlyHandedOn) {
  runCommand(811, {kOptions, "INS Down INS F12"});
  const std::optional<std::string> plain = delivered();
  ASSERT_EQ(plain, kWorkedExample + kCrates + kDeposit);

  runCommand(811, {"F7 ~ 'ZA' !231:811 'KL' F12", "INS !231:811 !231:805 Down !232:811 INS !231:811 F12"});
  const auto runs = dialogsShown();
  ASSERT_EQ(runs.size(), 2u) << "no second dialog 1003";
  EXPECT_EQ(runs[0].dialog, 1003);
  EXPECT_EQ(runs[1].dialog, 1002);
  std::vector<std::pair<host::u16, std::int32_t>> nested;
  for (const talmor::NestedCommand& n : talmor::nestedCommands()) nested.emplace_back(n.dialog, n.command.event);
  EXPECT_EQ(nested, (std::vector<std::pair<host::u16, std::int32_t>>{
                        {1003, 231}, {1002, 231}, {1002, 231}, {1002, 232}, {1002, 231}}));
  EXPECT_EQ(delivered(), plain) << "the same file";
  EXPECT_EQ(shown(), std::vector{kSaved}) << "the same message, once";
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Opcje"), R"("","","","","","ZAKL","01")");
}

// A run ended by an abandoned host call leaves nothing set that would stop a
// later one: the next Ctrl+1 of the session exports as the first would.
TEST_F(Export, NextCommandAfterAnAbandonedCallExportsNormally) {
  // The list's first block cannot be had, and the message that says so is
  // abandoned: BuildList ends the run.
  hostLacks(host::ordinalOf(host::Ordinal::ShowMessageF));
  winapi::boxAnswers() = {harness::kBoxAbort};
  talmor::failAllocation(1);
  const std::size_t boxes = winapi::boxes().size();
  runCommand(811, {"F4 'kawiar' " + kOptions});
  EXPECT_EQ(winapi::boxes().size(), boxes + 1) << "the message abandoned";
  EXPECT_EQ(dialogsShown().size(), 1u) << "no list";
  EXPECT_TRUE(shown().empty());

  runCommand(811, {"F12", "INS F12"});
  EXPECT_EQ(dialogsShown().size(), 2u) << "both dialogs again";
  EXPECT_EQ(delivered(), kWorkedExample);
  EXPECT_EQ(shown(), std::vector{kSaved});
}

// The host's rate text goes into field 11 mended like every other text: a
// ':' or a TAB in it would shift or break the line.
TEST_F(Export, VatRateTextWithTheLinesSeparatorsIsWrittenMended) {
  talmor::setVatRateText(0, "23:\t%");
  runCommand(811, {kOptions, "INS F12"});  // FV 2/2016: its crates at code 0
  EXPECT_EQ(delivered(), "ZAKL:20160220:SK-1:-:Skrzynka:T:6.15::szt:10.000:23  %:FV 2/2016:+:V:01:2::\r\n" + kDeposit);
}

TEST_F(Export, InsOnTheLastRowTogglesItAndStays) {
  runCommand(811, {kOptions, "End INS INS INS F12"});  // FV 7: marked, unmarked, marked
  const talmor::dialogs::KeyCall onLastRow{0x5200, 1, 0x4001, 2};
  EXPECT_EQ(dialogsShown().at(1).keys, std::vector(3, onLastRow)) << "the list's row as each INS left it";
  EXPECT_EQ(dialogsShown()[1].error, "");
  EXPECT_EQ(delivered(), kWorkedExample);
  runCommand(811, {"F12", "End INS INS F12"});
  EXPECT_EQ(delivered(), std::nullopt);
}

// Only a key press (kind 1) marks: INS and Ctrl-INS of kinds 0 and 2 are
// answered 0 and change no mark.
TEST_F(Export, KeysOfOtherKindsAreNotHandled) {
  runCommand(811, {kOptions, "End INS Home INS/0 INS/2 Ctrl-INS/0 Ctrl-INS/2 F12"});  // FV 7 marked, then on FV 2
  const auto keys = dialogsShown().at(1).keys;
  ASSERT_EQ(keys.size(), 5u);
  const std::pair<host::u16, host::u16> sent[] = {{0x5200, 0}, {0x5200, 2}, {0x0400, 0}, {0x0400, 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::pair(keys[i + 1].key, keys[i + 1].kind), sent[i]);
    EXPECT_EQ(keys[i + 1].result, 0) << i;
    EXPECT_EQ(keys[i + 1].row.value_or(0), 0) << "the cursor stays on FV 2";
  }
  EXPECT_EQ(delivered(), kWorkedExample) << "FV 7 alone";
}

TEST_F(Export, CtrlInsFollowsTheCurrentRow) {
  runCommand(811, {kOptions, "INS Up Ctrl-INS F12"});  // on a marked row: all unmarked
  EXPECT_EQ(delivered(), std::nullopt);
  runCommand(811, {"F12", "INS Ctrl-INS F12"});  // on an unmarked row: all marked (options remembered)
  EXPECT_EQ(delivered(), kWorkedExample + kCrates + kDeposit);
}

TEST_F(Export, AllocationFailingWhileGrowing) {
  talmor::failAllocation(1);
  runCommand(811, {kOptions});
  EXPECT_EQ(shown(), (std::vector{kNoMemory, kNothingMatches})) << "the list keeps what it had: nothing";
}

TEST_F(Export, AllocationFailingWhileShrinking) {
  talmor::failAllocation(2);  // the first grows the list, the second shrinks it to the marked ones
  runCommand(811, {kOptions, "INS F12"});
  EXPECT_EQ(shown(), std::vector{kNoMemory});
  EXPECT_EQ(delivered(), std::nullopt);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
}

// A write that fails. The host's FilePrintf answers -1 for a line it cannot
// write, or says it wrote bytes that the file does not hold once closed: the
// export stops before the delivery, with the disk error, and leaves no file
// (neither the one begun nor the one a refused delivery had left).
class WriteFailure : public Export {
 protected:
  const std::string whole = kWorkedExample + kCrates + kDeposit;  // three lines
  const talmor::Message diskError = message("ShowMessage", "Błąd"_mz,
                                            "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"_mz);

  void SetUp() override {
    Export::SetUp();
    talmor::setProfileValue("merdal.ini", "merdal", "Opcje", R"("","","","","","ZAKL","01")");  // as kOptions sets them
  }

  // A refused delivery leaves the file that the next export replaces.
  void leaveAnOlderFile() {
    talmor::refuseDelivery(true);
    runCommand(811, {"F12", "End INS F12"});  // FV 7 alone
    talmor::refuseDelivery(false);
    ASSERT_EQ(leftOnDisk(), kWorkedExample);
  }

  // The export of all three documents, stopped: nothing handed on, the
  // message shown, nothing left on the disk.
  void expectStopped(const std::string& what) {
    const std::size_t attempts = talmor::deliveryAttempts().size();
    runCommand(811, {"F12", "Ctrl-INS F12"});
    EXPECT_EQ(talmor::deliveryAttempts().size(), attempts) << what << ": nothing handed to the delivery step";
    EXPECT_EQ(shown(), std::vector{diskError}) << what;
    EXPECT_EQ(leftOnDisk(), std::nullopt) << what;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().rfind("DOWODY.TXT", 0), std::string::npos)
          << what << ": " << entry.path().filename().string() << " left";
  }
};

TEST_F(WriteFailure, FilePrintfFailingAtTheFirstAMiddleOrTheLastLine) {
  const struct {
    const char* line;
    std::size_t limit;  // bytes the file takes
    unsigned calls;     // FilePrintf calls, the failing one the last
  } cases[] = {
      {"first", 0, 1},
      {"first", kWorkedExample.size() - 1, 1},
      {"middle", kWorkedExample.size() + 5, 2},
      {"last", whole.size() - 1, 3},
  };
  for (const bool older : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string("at the ") + c.line + " line, limit " + std::to_string(c.limit) +
                               (older ? ", an older file there" : "");
      if (older) leaveAnOlderFile();
      talmor::limitWrites(c.limit);
      const unsigned callsBefore = talmor::hostCalls(host::Ordinal::FilePrintf);
      expectStopped(what);
      EXPECT_EQ(talmor::hostCalls(host::Ordinal::FilePrintf) - callsBefore, c.calls) << what << ": no line after it";
      talmor::limitWrites(std::nullopt);
    }
  }
}

TEST_F(WriteFailure, FileShortAfterItsCloseWhetherTheHostCountsTheCrOrNot) {
  for (const auto count : {talmor::PrintedCount::FileBytes, talmor::PrintedCount::Formatted}) {
    talmor::countPrintedAs(count);
    const std::string how = count == talmor::PrintedCount::FileBytes ? "CR counted" : "CR not counted";
    for (const bool older : {false, true}) {
      // One byte short, the last line's CR LF short, the last line short, nothing left.
      for (const std::size_t kept :
           {whole.size() - 1, whole.size() - 2, whole.size() - kDeposit.size(), std::size_t{0}}) {
        const std::string what = how + ", " + std::to_string(kept) + " of " + std::to_string(whole.size()) +
                                 " bytes kept" + (older ? ", an older file there" : "");
        if (older) leaveAnOlderFile();
        talmor::closeKeepsOnly(kept);
        expectStopped(what);
        talmor::closeKeepsOnly(std::nullopt);
      }
    }
    // A whole file is never stopped.
    talmor::closeKeepsOnly(whole.size());
    runCommand(811, {"F12", "Ctrl-INS F12"});
    EXPECT_EQ(delivered(), whole) << how;
    EXPECT_EQ(shown(), std::vector{kSaved}) << how;
  }
}

// A host whose FilePrintf answers 0 gives nothing to hold the file to: the
// export goes as it always did, whatever the file holds.
TEST_F(WriteFailure, HostReturningZeroExportsAsBefore) {
  talmor::countPrintedAs(talmor::PrintedCount::Zero);
  runCommand(811, {"F12", "Ctrl-INS F12"});
  EXPECT_EQ(delivered(), whole);
  EXPECT_EQ(shown(), std::vector{kSaved});
  EXPECT_EQ(leftOnDisk(), std::nullopt);

  talmor::closeKeepsOnly(kWorkedExample.size());
  runCommand(811, {"F12", "Ctrl-INS F12"});
  EXPECT_EQ(delivered(), kWorkedExample) << "not checked: the file goes as the host left it";
  EXPECT_EQ(shown(), std::vector{kSaved});
}

// Prices at half a grosz, which plain "%.2f" would not round up: the host's
// rounding to whole grosze, on both branches of the price rule.
class Prices : public ExportScenario {};

TEST_F(Prices, RoundedToWholeGroszeByTheHost) {
  startWith(R"({ "registers": [ { "number": 811, "documents": [
    { "vNumber": "FV 1/2016", "contractorName": "Brutto", "priceFlags": 1, "issueDate": "20160301",
      "documentKey": 1, "secondKey": 1001, "items": [
        { "itemName": "G1", "quantity": 1, "price": 0.125, "vatCode": 5 },
        { "itemName": "G2", "quantity": 1, "price": 0.615, "vatCode": 5 } ] },
    { "vNumber": "FV 2/2016", "contractorName": "Netto", "priceFlags": 0, "issueDate": "20160301",
      "documentKey": 2, "secondKey": 1002, "items": [
        { "itemName": "N1", "quantity": 1, "price": 0.125, "vatCode": 3 },
        { "itemName": "N2", "quantity": 1, "price": 0.5, "vatCode": 0 } ] } ] } ] })");
  runCommand(811, {kOptions, "Ctrl-INS F12"});
  EXPECT_EQ(delivered(),
            "ZAKL:20160301:::G1:T:0.13:::1.000:ZW:FV 1/2016:+:V:01:2::\r\n"
            "ZAKL:20160301:::G2:T:0.62:::1.000:ZW:FV 1/2016:+:V:01:2::\r\n"
            "ZAKL:20160301:::N1:T:0.13:::1.000:0:FV 2/2016:+:V:01:2::\r\n"     // 0.125 net at 0%
            "ZAKL:20160301:::N2:T:0.62:::1.000:23:FV 2/2016:+:V:01:2::\r\n");  // 0.50 net at 23%: 0.615
}

class LongList : public ExportScenario {
 protected:
  void SetUp() override {
    ExportScenario::SetUp();
    startWith(R"({ "registers": [ { "number": 805, "documents": [] } ] })");
  }
  void addDocuments(int n) {
    talmor::reg::Register& r = talmor::registers().registerFor(805);
    std::string error;
    for (int i = 1; i <= n; ++i) {
      const std::string number = std::to_string(100000 + i);
      auto d = talmor::reg::loadDocument(R"({ "dNumber": ")" + number +
                                             R"(", "issueDate": "20160101", "documentKey": )" + std::to_string(i) +
                                             R"(, "secondKey": 1, "items": [ { "itemName": "X",
                                             "quantity": 1, "price": 1, "vatCode": 5 } ] })",
                                         805);
      ASSERT_TRUE(d.ok()) << d.error;
      r.add(std::move(d.document));
    }
  }
};

TEST_F(LongList, GrowsInStepsOfAHundred) {
  addDocuments(101);
  runCommand(805, {kOptions, "End INS F12"});
  const auto sizes = talmor::allocationSizes();
  ASSERT_EQ(sizes.size(), 3u) << "100, then 200 entries, then the one marked";
  EXPECT_EQ(sizes[1], 2 * sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0] / 100);
  EXPECT_EQ(delivered(), "ZAKL:20160101:::X:T:1.00:::1.000:ZW:100101:+:D:01:2::\r\n");
}

TEST_F(LongList, QuadruplesItsRoomPastTwoHundred) {
  addDocuments(801);
  runCommand(805, {kOptions, "End INS F12"});
  const auto sizes = talmor::allocationSizes();
  ASSERT_EQ(sizes.size(), 5u) << "100, 200, 800, 3200 entries, then the one marked";
  EXPECT_EQ(sizes[1], 2 * sizes[0]);
  for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(sizes[i], 4 * sizes[i - 1]) << i;
  EXPECT_EQ(sizes[4], sizes[0] / 100);
  EXPECT_EQ(delivered(), "ZAKL:20160101:::X:T:1.00:::1.000:ZW:100801:+:D:01:2::\r\n");
}

TEST_F(LongList, AllocationFailingAtTheSecondStepKeepsTheFirstHundred) {
  addDocuments(150);
  talmor::failAllocation(2);
  runCommand(805, {kOptions, "End INS F12"});
  EXPECT_EQ(dialogsShown().at(1).rows, 100);
  EXPECT_EQ(shown(), (std::vector{kNoMemory, kSaved}));
  EXPECT_EQ(delivered(), "ZAKL:20160101:::X:T:1.00:::1.000:ZW:100100:+:D:01:2::\r\n");
}

}  // namespace
