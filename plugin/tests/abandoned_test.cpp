// The host giving a command up from inside one of its services: its error
// handling turns a fault into an exception of its own, which its command
// loop catches outside the plug-in, unwinding over the plug-in's frames with
// the unwinding flag (RtlUnwind under Wine; natively the stand-in's own
// unwind over its own exception chain). The plug-in's frame closes on that
// unwind what the command opened, and the next Ctrl+1 exports normally.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/talmor_entry_use.h"
#include "standin/harness/export_scenario.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/profile.h"
#include "support/mazovia.h"

namespace {

using harness::ExportScenario;
using harness::message;
using host::Ordinal;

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

// `n` documents of one item each in register 811: past 100 the list block
// grows, and the host moves it.
std::string registerOf(int n) {
  std::string json = R"({ "registers": [ { "number": 811, "documents": [)";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) json += ",";
    json += R"({ "vNumber": "FV )" + std::to_string(i) + R"(/2016", "contractorName": "Firma", "priceFlags": 1,
      "issueDate": "20160414", "documentKey": )" +
            std::to_string(1000 + i) + R"(, "secondKey": )" + std::to_string(5000 + i) + R"(,
      "items": [ { "itemName": "Kawa", "itemTextA": "K", "itemTextB": "B", "itemTextC": "C",
                   "quantity": 1, "price": 1.0, "vatCode": 0 } ] })";
  }
  return json + "] } ] }";
}

const std::string kOptions = "F7 ~ 'ZAKL' F8 ~ '01' F12";
// The same options, with a Ctrl+1 that the host delivers from inside dialog
// 1003: a nested command, handed on at once, while the chain's head is the
// host's own dialog loop's registration.
const std::string kOptionsWithNestedCommand = "F7 ~ 'ZAKL' !231:811 F8 ~ '01' F12";
// INS on the first row, then every row marked from the second: the key callback, its
// DialogControlData and DialogRefresh, and the row callback all run.
const std::string kMarking = "INS Ctrl-INS F12";
const auto kSaved = message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz);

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

std::string nameOf(Ordinal entry) {
  for (const host::EntryUse& use : host::kEntryUses)
    if (use.ordinal == host::ordinalOf(entry)) return use.name;
  return std::to_string(host::ordinalOf(entry));
}

// Where the host gives the command up.
struct Point {
  std::string what;
  std::optional<Ordinal> entry;  // inside this service (abandonAt) at its `call`-th call
  unsigned call = 0;
  std::vector<std::string> dialogs;  // the dialogs' scripts (a !GIVEUP in them gives up there)
  bool inHandler = false;            // inside the host's own handler, to which the command is handed on
};

// What the host was inside of keeps what that service was closing.
bool inside(const Point& p, Ordinal entry) { return p.entry == entry; }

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

  // Every host service the command calls, with its number of calls, and
  // every callback (the key and row callbacks come through the host's
  // dispatch members, which are services too), from the clean run.
  std::vector<std::pair<Ordinal, unsigned>> callsOfTheCommand() {
    startWith(kRegister);
    std::vector<unsigned> before;
    for (const host::EntryUse& use : host::kEntryUses) before.push_back(talmor::hostCalls(use.ordinal));
    runCommand(811, {kOptions, kMarking});
    std::vector<std::pair<Ordinal, unsigned>> out;
    std::size_t i = 0;
    for (const host::EntryUse& use : host::kEntryUses) {
      const unsigned n = talmor::hostCalls(use.ordinal) - before[i++];
      if (n) out.emplace_back(static_cast<Ordinal>(use.ordinal), n);
    }
    return out;
  }

  // Each callback object destroyed after it was made, the last made first.
  static void expectCallbacksInReverse() {
    std::vector<void*> made, destroyed;
    for (const talmor::CallbackEvent& e : talmor::callbackEvents()) (e.made ? made : destroyed).push_back(e.storage);
    std::vector<void*> reversed(made.rbegin(), made.rend());
    for (void* storage : reversed)
      if (std::find(destroyed.begin(), destroyed.end(), storage) == destroyed.end())
        reversed.erase(std::find(reversed.begin(), reversed.end(), storage));
    EXPECT_EQ(destroyed, reversed) << "the callback objects destroyed in the reverse order of their making";
  }

  // The next Ctrl+1, from deeper in the host's stack than the one given up,
  // exports as the clean run, a command from inside its dialog handed on.
  void expectNextCtrl1Whole(const std::string& clean) {
    fromDeeper(32, [&] { runCommand(811, {kOptionsWithNestedCommand, kMarking}); });
    EXPECT_EQ(dialogsShown().size(), 2u);
    EXPECT_EQ(delivered(), clean);
    EXPECT_EQ(shown(), std::vector{kSaved});
    EXPECT_EQ(talmor::nestedCommands().size(), 1u);
  }
};

TEST_F(Abandoned, AtEveryHostCallAndCallbackEverythingTheCommandOpenedIsClosed) {
  const std::string clean = cleanFile();
  ASSERT_EQ(std::count(clean.begin(), clean.end(), '\n'), 3) << clean;

  std::vector<Point> points;
  for (const auto& [entry, n] : callsOfTheCommand()) {
    for (const unsigned k : {1u, n}) {
      points.push_back(
          {nameOf(entry) + " call " + std::to_string(k) + " of " + std::to_string(n), entry, k, {kOptions, kMarking}});
      if (n == 1) break;
    }
  }
  ASSERT_GE(points.size(), 30u) << "the command's services and callbacks, counted";
  const auto covered = [&](Ordinal e) {
    return std::any_of(points.begin(), points.end(), [&](const Point& p) { return p.entry == e; });
  };
  for (const Ordinal e : {Ordinal::ScanNext, Ordinal::FilePrintf, Ordinal::RunDialog, Ordinal::DialogControlData,
                          Ordinal::WDialogBaseDispatchKey, Ordinal::WDialogBaseDispatchRow, Ordinal::FileClose,
                          Ordinal::DestroyCallback, Ordinal::HostFree, Ordinal::WDialogBaseDestruct})
    EXPECT_TRUE(covered(e)) << nameOf(e);
  points.push_back(
      {"inside RunDialog of the list, after its keys", std::nullopt, 0, {kOptions, "INS Ctrl-INS !GIVEUP"}});
  points.push_back({"inside RunDialog of the options", std::nullopt, 0, {"F7 ~ 'ZAKL' !GIVEUP"}});
  points.push_back({"inside the host's own handler", std::nullopt, 0, {kOptions, kMarking}, true});

  for (const Point& p : points) {
    SCOPED_TRACE(p.what);
    startWith(kRegister);
    talmor::callbackEvents().clear();
    if (p.entry) talmor::abandonAt(*p.entry, p.call);
    if (p.inHandler) talmor::giveUpInCommandHandler(1);
    const ExportScenario::Abandoned run = runAbandoned(811, p.dialogs);
    EXPECT_EQ(run.caught, talmor::kHostExceptionCode) << "the host's catch got its own exception";
    const bool afterHandOn = p.inHandler || inside(p, Ordinal::HostFree) || inside(p, Ordinal::WDialogBaseDestruct);
    EXPECT_EQ(run.handedOn, afterHandOn) << "not handed on from inside the host's unwind";
    EXPECT_TRUE(run.recordPutBack) << "the record the command found";
    EXPECT_EQ(talmor::registers().counters().open, inside(p, Ordinal::ScanEnd) ? 1 : 0) << "every scan begun ended";
    EXPECT_EQ(talmor::liveCallbacks(), inside(p, Ordinal::DestroyCallback) ? 1u : 0u) << "every callback destroyed";
    expectCallbacksInReverse();
    EXPECT_LE(talmor::liveBlocks(), inside(p, Ordinal::HostFree) || inside(p, Ordinal::HostRealloc) ? 1u : 0u)
        << "the list block given back";
    EXPECT_EQ(talmor::liveDialogBases(), inside(p, Ordinal::WDialogBaseDestruct) ? 1u : 0u)
        << "the export object destroyed";
    // The host gave up inside its own FileClose and holds the file still.
    EXPECT_EQ(talmor::openFiles(), inside(p, Ordinal::FileClose) ? 1u : 0u) << "the export file closed";
    EXPECT_EQ(leftOnDisk(), std::nullopt) << "no half-written or undelivered DOWODY.TXT";
    EXPECT_TRUE(!delivered() || delivered() == clean);
    EXPECT_NE(talmor::table(host::kDocumentTable)->commandHandler, talmor::hostCommandHandler()) << "still hooked";
#if defined(_WIN32)
    // The host holding the file open: under Windows its next delivery cannot
    // place the copy of it, whatever the plug-in does.
    if (inside(p, Ordinal::FileClose)) continue;
#endif
    expectNextCtrl1Whole(clean);
  }
}

// A host that comes back to its catch without unwinding the frames inside
// it, only cutting its chain back: nothing of the plug-in's runs, and the
// export no longer counts as running.
TEST_F(Abandoned, FramesLeftWithoutUnwindingNoLongerCountAsRunning) {
  const std::string clean = cleanFile();
  startWith(kRegister);
  talmor::abandonAt(Ordinal::RunDialog, 2);
  const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking}, false);
  EXPECT_EQ(run.caught, talmor::kHostExceptionCode);
  EXPECT_FALSE(run.handedOn);
  expectNextCtrl1Whole(clean);
}

TEST_F(Abandoned, TwoAbandonmentsInARowThenAWholeExport) {
  const std::string clean = cleanFile();
  startWith(kRegister);
  talmor::abandonAt(Ordinal::FilePrintf, 2);
  EXPECT_EQ(runAbandoned(811, {kOptions, kMarking}).caught, talmor::kHostExceptionCode);
  talmor::abandonAt(Ordinal::DialogControlData, 1);
  EXPECT_EQ(runAbandoned(811, {kOptions, kMarking}).caught, talmor::kHostExceptionCode);
  EXPECT_EQ(talmor::registers().counters().open, 0);
  EXPECT_EQ(talmor::liveCallbacks(), 0u);
  EXPECT_EQ(talmor::liveBlocks(), 0u);
  EXPECT_EQ(talmor::liveDialogBases(), 0u);
  EXPECT_EQ(talmor::openFiles(), 0u);
  expectNextCtrl1Whole(clean);
}

// The host raising once more inside one of the closings (the item scan's
// ScanEnd): that scan stays with the host; the unwind that follows does the
// rest.
TEST_F(Abandoned, TheHostRaisingAgainInsideAClosingLeavesThatOneTheRestIsDone) {
  const std::string clean = cleanFile();
  startWith(kRegister);
  talmor::abandonAt(Ordinal::FilePrintf, 2);
  talmor::thenAbandonAt(Ordinal::ScanEnd, 1);
  const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking});
  EXPECT_EQ(run.caught, talmor::kHostExceptionCode);
  EXPECT_TRUE(run.recordPutBack);
  EXPECT_EQ(talmor::registers().counters().open, 1) << "the scan whose ScanEnd the host gave up inside";
  EXPECT_EQ(talmor::liveBlocks(), 0u);
  EXPECT_EQ(talmor::liveDialogBases(), 0u);
  EXPECT_EQ(talmor::openFiles(), 0u);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
  expectNextCtrl1Whole(clean);
}

// A host that frees the old block inside HostRealloc before it gives up: the
// plug-in must not give that block back again.
TEST_F(Abandoned, InsideHostReallocAfterTheOldBlockWasFreed) {
  startWith(registerOf(150));
  runCommand(811, {kOptions, kMarking});
  const std::optional<std::string> clean = delivered();
  ASSERT_TRUE(clean);
  startWith(registerOf(150));
  talmor::giveUpInReallocAfterMove(2);  // the growth from 100 entries to 200
  const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking});
  EXPECT_EQ(run.caught, talmor::kHostExceptionCode);
  EXPECT_TRUE(run.recordPutBack);
  EXPECT_EQ(talmor::liveBlocks(), 1u) << "the host's new block, not the plug-in's";
  EXPECT_EQ(talmor::registers().counters().open, 0);
  EXPECT_EQ(talmor::liveDialogBases(), 0u);
  runCommand(811, {kOptions, kMarking});
  EXPECT_EQ(delivered(), clean);
}

// A host whose catch resumes a notice of its own raised inside a service
// (a continuable exception): the plug-in's frame sees only the search pass,
// and the export finishes as the clean run does.
TEST_F(Abandoned, AResumedNoticeLeavesTheExportAsACleanRun) {
  const std::string clean = cleanFile();
  for (const auto& [entry, call] : std::vector<std::pair<Ordinal, unsigned>>{{Ordinal::FilePrintf, 2},
                                                                             {Ordinal::ScanNext, 2},
                                                                             {Ordinal::RunDialog, 2},
                                                                             {Ordinal::DialogControlData, 1},
                                                                             {Ordinal::HostRealloc, 1},
                                                                             {Ordinal::DeliverFile, 1}}) {
    SCOPED_TRACE(nameOf(entry));
    startWith(kRegister);
    talmor::noticeAt(entry, call);
    const std::optional<unsigned> caught = talmor::catchHostException([&] { runCommand(811, {kOptions, kMarking}); });
    EXPECT_EQ(caught, std::nullopt);
    EXPECT_EQ(talmor::noticesResumed(), 1u);
    EXPECT_EQ(delivered(), clean);
    EXPECT_EQ(shown(), std::vector{kSaved});
  }
}

// While the host unwinds, a service it lacks is not called: the missing-entry
// box would come up inside the host's unwind. The block then stays with the
// host; the rest is done.
TEST_F(Abandoned, NoMissingEntryBoxInsideTheHostsUnwind) {
  struct Case {
    Ordinal lacking;
    Ordinal at;  // given up at the first call of this entry or the second
    unsigned call;
  };
  // Each given up before the entry the host lacks was first met: in the
  // file's scan (the list's ScanEnd and its growth are behind), or in the
  // list's own scan for ScanEnd.
  for (const Case& c :
       {Case{Ordinal::HostFree, Ordinal::FilePrintf, 2}, Case{Ordinal::WDialogBaseDestruct, Ordinal::FilePrintf, 2},
        Case{Ordinal::DestroyCallback, Ordinal::DialogControlData, 1}, Case{Ordinal::ScanEnd, Ordinal::ScanNext, 2},
        // Last: the host's reset closes the file it keeps open.
        Case{Ordinal::FileClose, Ordinal::FilePrintf, 2}}) {
    SCOPED_TRACE(nameOf(c.lacking));
    startWith(kRegister);
    hostLacks(host::ordinalOf(c.lacking));
    talmor::abandonAt(c.at, c.call);
    const ExportScenario::Abandoned run = runAbandoned(811, {kOptions, kMarking});
    EXPECT_EQ(run.caught, talmor::kHostExceptionCode);
    EXPECT_TRUE(winapi::boxes().empty()) << winapi::boxes().front().text;
    EXPECT_TRUE(run.recordPutBack);
    // What the host lacks the entry to close stays with it; the rest is closed.
    EXPECT_EQ(talmor::liveBlocks(), c.lacking == Ordinal::HostFree ? 1u : 0u);
    EXPECT_EQ(talmor::liveDialogBases(), c.lacking == Ordinal::WDialogBaseDestruct ? 1u : 0u);
    EXPECT_EQ(talmor::liveCallbacks(), c.lacking == Ordinal::DestroyCallback ? 2u : 0u);
    EXPECT_EQ(talmor::registers().counters().open, c.lacking == Ordinal::ScanEnd ? 1 : 0);
    EXPECT_EQ(talmor::openFiles(), c.lacking == Ordinal::FileClose ? 1u : 0u);
    if (c.lacking != Ordinal::FileClose) {
      EXPECT_EQ(leftOnDisk(), std::nullopt);
    }
  }
}

// Ctrl+1 with no table, and with a table without a current record: nothing
// to protect, so only handed on, unchanged, with the host's result.
TEST_F(Abandoned, Ctrl1WithoutATableOrACurrentRecordIsOnlyHandedOn) {
  talmor::setCommandResult(0x1234);
  talmor::Command c = command(host::kCtrl1Event, 811);
  c.table = nullptr;
  talmor::commands().clear();
  EXPECT_EQ(deliver(c), 0x1234);
  ASSERT_EQ(talmor::commands().size(), 1u);
  EXPECT_EQ(talmor::commands().back(), c);

  host::TableDescriptor* t = talmor::table(host::kDocumentTable);
  void* const record = t->currentRecord;
  t->currentRecord = nullptr;
  const talmor::Command d = command(host::kCtrl1Event, 811);
  EXPECT_EQ(deliver(d), 0x1234);
  t->currentRecord = record;
  ASSERT_EQ(talmor::commands().size(), 2u);
  EXPECT_EQ(talmor::commands().back(), d);
  EXPECT_TRUE(talmor::dialogRuns().empty()) << "no dialog";
  EXPECT_TRUE(talmor::messages().empty()) << "no message";
  EXPECT_EQ(talmor::liveDialogBases(), 0u);
}

// ---- the start ----

// The host giving the start up from inside its installation notice: the
// start never returns, and a host that takes that for a refused start may
// unload the plug-in, so the hook is out on the host's unwind (and never in
// when the host gives up before it). A later start hooks the register again
// and the export runs whole.
class AbandonedStart : public ExportScenario {};

TEST_F(AbandonedStart, InsideTheStartNothingIsLeftPointingIntoThePlugin) {
  struct Case {
    const char* what;
    Ordinal entry;
    unsigned call;
  };
  const Case cases[] = {
      {"the hook's look at table 44, before it is in", Ordinal::GetTableDescriptor, 1},
      {"the read of Pytaj", Ordinal::ProfileAccess, 1},
      {"the notice's dialog", Ordinal::RunBuiltinDialog, 1},
      {"the write of Pytaj", Ordinal::ProfileAccess, 2},
  };
  startWith(kRegister);
  runCommand(811, {kOptions, kMarking});
  const std::optional<std::string> clean = delivered();
  ASSERT_TRUE(clean);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    std::string error;
    ASSERT_TRUE(talmor::loadRegistersText(kRegister, error)) << error;
    talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "0");  // the notice is due
    ASSERT_EQ(connect(), 0);
    talmor::abandonAt(c.entry, c.call);
    const std::optional<unsigned> caught = talmor::catchHostException([&] { start(0); });
    EXPECT_EQ(caught, talmor::kHostExceptionCode);
    EXPECT_EQ(talmor::table(host::kDocumentTable)->commandHandler, talmor::hostCommandHandler())
        << "nothing of the register points into the plug-in";
    // A register command now reaches the host's own handler alone.
    talmor::commands().clear();
    deliver(command(host::kCtrl1Event, 811));
    EXPECT_EQ(talmor::commands().size(), 1u);
    EXPECT_TRUE(talmor::dialogRuns().empty());

    talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1");
    ASSERT_EQ(start(0), 0);
    runCommand(811, {kOptions, kMarking});
    EXPECT_EQ(delivered(), clean);
  }
}

}  // namespace
