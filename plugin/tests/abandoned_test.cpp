// The host giving an export up from inside one of its services: its error
// handling turns a fault into an exception of its own, which its command
// loop catches outside the plug-in. Under Wine the host's catch unwinds the
// plug-in's frames with RtlUnwind, and the plug-in's own frame puts back what
// must not be lost; natively the stand-in gives up by a long jump, which runs
// nothing of the plug-in's. On both, the next Ctrl+1 exports normally.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/harness/export_scenario.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "support/mazovia.h"

namespace {

using harness::ExportScenario;
using harness::message;

// Register 811 in scan order: FV 7 (one item), FV 2 (two items), FV 3 (none).
const char* kRegister = R"({ "registers": [
  { "number": 811, "documents": [
    { "vNumber": "FV 7/2016", "contractorName": "Kawiarnia", "priceFlags": 1, "issueDate": "20160414",
      "documentKey": 107, "secondKey": 2107,
      "items": [ { "itemName": "Kawa", "itemTextA": "K-100", "itemTextB": "B2", "itemTextC": "X7",
                   "quantity": 2.5, "price": 12.34, "vatCode": 5 } ] },
    { "vNumber": "FV 2/2016", "contractorName": "Opakowania", "priceFlags": 1, "issueDate": "20160220",
      "documentKey": 102, "secondKey": 2102,
      "items": [ { "itemName": "Skrzynka", "itemTextA": "SK-1", "itemTextB": "szt", "itemTextC": "-",
                   "quantity": 10, "price": 6.15, "vatCode": 0 },
                 { "itemName": "Kaucja", "itemTextA": "KAUC", "itemTextB": "szt", "itemTextC": "-",
                   "quantity": 1, "price": 5.0, "vatCode": 8 } ] },
    { "vNumber": "FV 3/2016", "contractorName": "Bez pozycji", "issueDate": "20160301",
      "documentKey": 103, "secondKey": 2103 } ] } ] })";

const std::string kOptions = "F7 ~ 'ZAKL' F8 ~ '01' F12";
// The same options, with a Ctrl+1 that the host delivers from inside dialog
// 1003: a nested command, handed on at once.
const std::string kOptionsWithNestedCommand = "F7 ~ 'ZAKL' !231:811 F8 ~ '01' F12";
const std::string kMarking = "Ctrl-INS F12";  // every row
const auto kSaved = message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz);

// Where the host gives the export up: the entry and which of its calls; and
// whether its catch unwinds the frames it leaves (under Wine; natively it
// never does).
struct Case {
  const char* what;
  host::Ordinal entry;
  unsigned call;
  bool hostUnwinds;
};

const Case kCases[] = {
    {"FilePrintf at the third line", host::Ordinal::FilePrintf, 3, true},
    {"ScanNext at the second document of the list's scan", host::Ordinal::ScanNext, 2, true},
    {"ScanNext in the file's scan", host::Ordinal::ScanNext, 6, true},
    {"RunDialog of the list", host::Ordinal::RunDialog, 2, true},
    {"DeliverFile", host::Ordinal::DeliverFile, 1, true},
    // Only taken off the thread's chain: nothing of the plug-in's runs, and
    // the export still no longer counts as running.
    {"RunDialog of the list, the frames left without unwinding", host::Ordinal::RunDialog, 2, false},
};

// Runs f from a frame well below the caller's: the host's loop need not call
// the register's handler from where it called it before.
__attribute__((noinline)) void fromDeeper(int levels, const std::function<void()>& f) {
  volatile char room[512];
  room[0] = static_cast<char>(levels);
  if (levels > 0)
    fromDeeper(levels - 1, f);
  else
    f();
  room[1] = room[0];
}

class Abandoned : public ExportScenario {
 protected:
  void SetUp() override {
    ExportScenario::SetUp();
    startWith(kRegister);
  }

  // The clean export's file, from a run of its own.
  std::string cleanFile() {
    runCommand(811, {kOptions, kMarking});
    return delivered().value_or("");
  }
};

TEST_F(Abandoned, TheHostsOwnExceptionReachesItsCatchAndTheNextCtrl1Exports) {
  const std::string clean = cleanFile();
  ASSERT_EQ(std::count(clean.begin(), clean.end(), '\n'), 3) << clean;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    startWith(kRegister);
    talmor::abandonAt(c.entry, c.call);
    const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking}, c.hostUnwinds);
    EXPECT_EQ(run.caught, talmor::kHostExceptionCode) << "the host's catch got its own exception";
    EXPECT_FALSE(run.handedOn) << "not handed on from inside the host's unwind";
#if defined(_WIN32)
    // The plug-in's frame, unwound by the host's catch.
    if (c.hostUnwinds) {
      EXPECT_TRUE(run.recordPutBack) << "the record the command found";
      EXPECT_EQ(talmor::liveBlocks(), 0u) << "the list block given back";
      EXPECT_EQ(talmor::openFiles(), 0u) << "the export file closed";
      EXPECT_EQ(leftOnDisk(), std::nullopt) << "no half-written or undelivered DOWODY.TXT";
    }
#endif
    EXPECT_TRUE(delivered() == std::nullopt || c.entry == host::Ordinal::DeliverFile);

    // The next Ctrl+1, from deeper in the host's stack than the one given up,
    // exports as the first would, a command from inside its dialog handed on;
    // and so does the one after it, from where the host called before.
    fromDeeper(32, [&] { runCommand(811, {kOptionsWithNestedCommand, kMarking}); });
    EXPECT_EQ(dialogsShown().size(), 2u);
    EXPECT_EQ(delivered(), clean);
    EXPECT_EQ(shown(), std::vector{kSaved});
    EXPECT_EQ(talmor::nestedCommands().size(), 1u);
    runCommand(811, {kOptions, kMarking});
    EXPECT_EQ(delivered(), clean);
    EXPECT_EQ(shown(), std::vector{kSaved});
  }
}

// While the host unwinds, a service it lacks is not called: the missing-entry
// box would come up inside the host's unwind. The block then stays with the
// host; the rest is done.
TEST_F(Abandoned, NoMissingEntryBoxInsideTheHostsUnwind) {
  hostLacks(host::ordinalOf(host::Ordinal::HostFree));
  talmor::abandonAt(host::Ordinal::FilePrintf, 3);
  const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking});
  EXPECT_EQ(run.caught, talmor::kHostExceptionCode);
  EXPECT_TRUE(winapi::boxes().empty()) << winapi::boxes().front().text;
#if defined(_WIN32)
  EXPECT_TRUE(run.recordPutBack);
  EXPECT_EQ(talmor::liveBlocks(), 1u) << "the list block kept: no HostFree";
  EXPECT_EQ(talmor::openFiles(), 0u);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
#endif
}

}  // namespace
