// The plug-in's life in a host: the gate, the refusal reports, the register
// hook, the installation notice and detach, against the stand-in host.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/description.h"
#include "host/host_values.h"
#include "host/talmor_ordinals.h"
#include "standin/harness/missing_entries.h"
#include "standin/harness/scenario.h"
#include "standin/talmor/profile.h"
#include "support/mazovia.h"

namespace {

using harness::Scenario;

// The expected texts quote the plug-in's own constant, so a new wording is picked up here by
// itself; its length and a few of its bytes are pinned apart from that in the first test.
const std::string kDescription = merdal::PluginDescription;

// Each row in rows must bring its own line end, since the text that follows opens with another one
// to leave a blank line. A hex escape swallows all hex digits after it, so a \x01 directly before
// a letter A to F would need the literal split.
std::string sizeReport(const std::string& rows) {
  return std::string("Rozmiary rekordów niektórych tabel nie zgadzają się\nmiędzy programem a wtyczką \""_mz) +
         kDescription + "\":\n\n\x01tl18l33\x01TABELA\tWE WTYCZCE\tW PROGRAMIE\n" + rows + "\nModuł wtyczki \x02"_mz +
         Scenario::reportedFileName() + "\x01\nNIE zostanie załadowany!"_mz;
}

// The _mz on the last of adjacent literals applies to the whole joined literal, so the unsuffixed
// line in the middle is converted too.
std::string versionsMessage() {
  return std::string("Moduł \""_mz) + kDescription +
         "\" i program występują w różnych wersjach!\n\nZostał zakualizowany tylko program albo tylko moduł,\n"
         "a nie oba jednocześnie! Aby naprawić tę sytuację\nzainstaluj aktualizację programu wraz z modułem \""_mz +
         kDescription + "\".\n\nMODUŁ NIE ZOSTANIE ZAŁADOWANY!!!\n"_mz;
}

// The tests share one order: config is filled in before load, connect gives the verdict, start
// acts on it, and detach undoes the hook. Mode 0 makes start install the hook; a non-zero mode
// shows the report that a refused connect left behind.
class Lifecycle : public Scenario {};

// The buffer is filled with 0x55 first, so that an untouched byte can be told from a written zero.
// The 68 characters take indexes 0 to 67, the terminator index 68, and index 69 must still hold
// the filler.
TEST_F(Lifecycle, DescriptionIsTheSixtyEightBytesAndItsZero) {
  load();
  std::memset(description, 0x55, sizeof description);
  static int context;
  plugin.connect(&context, description);
  EXPECT_EQ(std::strlen(description), 68u);
  EXPECT_EQ(std::string(description), kDescription);
  EXPECT_EQ(static_cast<unsigned char>(description[69]), 0x55) << "69 bytes copied, no more";
  EXPECT_EQ(std::string(description, 4), "\x02REJ");
  // The cast matters where char is signed: the byte 0xA3 would otherwise compare as -93.
  EXPECT_EQ(static_cast<unsigned char>(description[17]), 0xA3);  // Ó in Mazovia
}

class InterfaceVersion : public Scenario, public ::testing::WithParamInterface<std::int32_t> {};

// Both checks would fail here, so the single ShowMessageF with the versions text shows that the
// version is tested first and ends the checking. The refusal itself is -1 from connect; start
// still returns 0 after showing why.
TEST_P(InterfaceVersion, AnotherVersionIsRefusedWithoutLookingAtSizes) {
  config.apiVersion = GetParam();
  config.documentRecordSize = 1000;  // would be listed if the sizes were looked at
  load();
  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(start(1), 0);
  ASSERT_EQ(talmor::messages().size(), 1u);
  const auto& m = talmor::messages()[0];
  EXPECT_EQ(m.service, "ShowMessageF");
  EXPECT_EQ(m.caption, "STOP!!!");
  EXPECT_EQ(m.flags, host::kStopMessageFlags);
  EXPECT_EQ(m.text, versionsMessage());
}

TEST_F(Lifecycle, AcceptsTheRightVersionAndSizes) {
  load();
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(connect(false), 0) << "no buffer: the same verdict";
  EXPECT_TRUE(talmor::messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, InterfaceVersion, ::testing::Values(0x6F, 0x71, 0));

// An empty size means the host has no such table, which the report shows as "brak" in place of the
// host's number. The rows hold the plug-in's size first, then the host's, with the document table
// before the item table.
struct SizeCase {
  const char* name;
  std::optional<std::int16_t> documents, items;
  const char* rows;
};

class RecordSizes : public Scenario, public ::testing::WithParamInterface<SizeCase> {};

// Two refused connects come before the start, so a report that gathered rows on each connect would
// list them twice. With 1000 and 300 the text must hold exactly the rows 980/1000 and 298/300.
TEST_P(RecordSizes, MismatchesAreReportedOnceEach) {
  config.documentRecordSize = GetParam().documents;
  config.itemRecordSize = GetParam().items;
  load();
  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(connect(false), -1) << "again, without a buffer";
  EXPECT_EQ(start(7), 0) << "any non-zero mode shows the report";
  ASSERT_EQ(talmor::messages().size(), 1u);
  const auto& m = talmor::messages()[0];
  EXPECT_EQ(m.service, "ShowMessage");
  EXPECT_EQ(m.caption, "STOP!!!");
  EXPECT_EQ(m.flags, host::kStopMessageFlags);
  EXPECT_EQ(m.text, sizeReport(GetParam().rows));
}

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordSizes,
    ::testing::Values(SizeCase{"DocumentsDiffer", 1000, 298, "\x01tp25p40\x01Tspr\t980\t1000\n"},
                      SizeCase{"NoItemTable", 980, std::nullopt, "\x01tp25p40\x01Tspr_dok\t298\tbrak\n"},
                      SizeCase{"BothDiffer", 1000, 300,
                               "\x01tp25p40\x01Tspr\t980\t1000\n\x01tp25p40\x01Tspr_dok\t298\t300\n"},
                      SizeCase{"NoTables", std::nullopt, std::nullopt,
                               "\x01tp25p40\x01Tspr\t980\tbrak\n\x01tp25p40\x01Tspr_dok\t298\tbrak\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first connect sees 1000 and the second runs with 1200 in the host, yet the report must still
// say 1000: the verdict and its rows are kept from the first check.
TEST_F(Lifecycle, SizesAreTakenAtTheFirstCheck) {
  config.documentRecordSize = 1000;
  load();
  EXPECT_EQ(connect(), -1);
  talmor::setTable(host::kDocumentTable, 1200);  // a changed host size is not taken up
  EXPECT_EQ(connect(), -1);
  start(1);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].text, sizeReport("\x01tp25p40\x01Tspr\t980\t1000\n"));
}

// No start is made here: the translator has to be in place once connect returns. It is compared by
// address with the host's own entry.
TEST_F(Lifecycle, RegistersTheHostsTranslator) {
  load();
  connect();
  EXPECT_EQ(winapi::currentSeTranslator(), harness::talmorEntry(host::ordinalOf(host::Ordinal::TranslateSeException)));
}

// A null context asks for detach, and the buffer passed along with it must not receive the
// description. Detaching with no hook installed still succeeds.
TEST_F(Lifecycle, DetachLeavesTheBufferAlone) {
  load();
  std::memset(description, 0x5A, sizeof description);
  EXPECT_EQ(plugin.connect(nullptr, description), 0) << "never started";
  for (unsigned char c : description) ASSERT_EQ(c, 0x5A);
}

// The hook must be transparent: event numbers are not filtered, and the result 0x1234567 is too
// wide for 16 bits, so a narrowed return value would show up.
TEST_F(Lifecycle, StartHooksTheRegisterAndHandsEveryCommandOn) {
  load();
  ASSERT_EQ(connect(), 0);
  host::TableDescriptor* table = talmor::table(host::kDocumentTable);
  const auto hostHandler = table->commandHandler;
  ASSERT_EQ(start(0), 0);
  EXPECT_NE(table->commandHandler, hostHandler);

  talmor::setCommandResult(0x1234567);
  for (auto event : {232, 0, -1}) {
    // The log is emptied on each round so that a count of one means this command was handed on
    // exactly once.
    talmor::commands().clear();
    const talmor::Command c = command(event, 805);
    EXPECT_EQ(deliver(c), 0x1234567);
    ASSERT_EQ(talmor::commands().size(), 1u);
    EXPECT_EQ(talmor::commands()[0], c) << "all eleven arguments, unchanged";
  }
  // If a second start saved the slot's current handler again, it would save the hook itself;
  // detach would then leave the hook in, and a command would be handed from the hook to itself.
  EXPECT_EQ(start(0), 0) << "starting again is a no-op for the hook";
  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, hostHandler) << "hooked twice, unhooked once";
  EXPECT_EQ(detach(), 0) << "nothing left to take out";
  EXPECT_EQ(table->commandHandler, hostHandler);
}

// A handler the host puts into table 44's slot once the plug-in is detached.
std::vector<std::int32_t> otherHandlerEvents;
host::i32 MERDAL_STDCALL OtherHandler(host::i32 event, host::u16, host::i32, host::i32, host::i32,
                                      host::TableDescriptor*, host::i32, host::i32, host::i32, host::u16, host::i32) {
  otherHandlerEvents.push_back(event);
  return 77;
}

TEST_F(Lifecycle, EachInstallationIsTakenOutOnce) {
  load();
  ASSERT_EQ(connect(), 0);
  host::TableDescriptor* table = talmor::table(host::kDocumentTable);
  const auto hostHandler = table->commandHandler;
  ASSERT_EQ(start(0), 0);
  const auto hook = table->commandHandler;
  ASSERT_NE(hook, hostHandler);
  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, hostHandler);

  // With the hook already out, a detach that simply wrote the saved pointer back would overwrite
  // this handler.
  table->commandHandler = &OtherHandler;
  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, &OtherHandler) << "already taken out: the host's new handler stays";

  // The second installation must read the slot afresh. The saved handler is now OtherHandler, so a
  // command returns 77 and the host's command log stays empty.
  ASSERT_EQ(start(0), 0);
  EXPECT_EQ(table->commandHandler, hook) << "hooked again in the same load";
  otherHandlerEvents.clear();
  talmor::commands().clear();
  EXPECT_EQ(deliver(command(232, 805)), 77) << "handed on to the handler this installation found";
  EXPECT_EQ(otherHandlerEvents, std::vector<std::int32_t>{232});
  EXPECT_TRUE(talmor::commands().empty()) << "not to the one the first installation found";
  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, &OtherHandler);
}

// In mode 0 the start goes for the hook even after a refused connect, and without a table to hook
// it fails with -1 and a ShowError. In a non-zero mode the same lack only yields the size report
// and 0.
TEST_F(Lifecycle, StartWithoutTheRegisterIsRefused) {
  config.documentRecordSize = std::nullopt;
  load();
  connect();
  EXPECT_EQ(start(0), -1);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].service, "ShowError");
  EXPECT_EQ(talmor::messages()[0].text, "Program wymaga nowszej wtyczki!");
}

// Connect passed with matching sizes, so the later change to 1000 is caught by the start's own
// look at the table. Two failed starts must leave one row for the report, not two, and the slot
// untouched.
TEST_F(Lifecycle, HookRefusedAfterThePassedGateIsTheWholeReport) {
  load();
  ASSERT_EQ(connect(), 0);
  talmor::setTable(host::kDocumentTable, 1000);
  // Read after setTable, so the later comparison covers only what the two starts do.
  const auto handler = talmor::table(host::kDocumentTable)->commandHandler;
  EXPECT_EQ(start(0), -1);
  EXPECT_EQ(start(0), -1) << "tried again from the start";
  EXPECT_EQ(talmor::table(host::kDocumentTable)->commandHandler, handler);
  talmor::messages().clear();
  start(1);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].text, sizeReport("\x01tp25p40\x01Tspr\t980\t1000\n")) << "listed once";
}

std::string notice() { return std::string("Zainstalowano wtyczkę do programu:\n"_mz) + kDescription; }

// Answers are queued before the start that consumes them. A dialog closed without a change stores
// "0" and so brings the notice back at the next start; the answer 1 stores "1" and ends it.
TEST_F(Lifecycle, NoticeUntilAcknowledged) {
  load();
  ASSERT_EQ(connect(), 0);
  talmor::builtinDialogAnswers().push_back(std::nullopt);  // closed without a change
  start(0);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].service, "RunBuiltinDialog");
  EXPECT_EQ(talmor::messages()[0].flags, host::kInstallNoticeDialog);
  EXPECT_EQ(talmor::messages()[0].text, notice());
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Pytaj"), "0") << "written in any case";

  talmor::builtinDialogAnswers().push_back(1);  // acknowledged
  start(0);
  // The messages are not cleared between the starts, so the count is a running total: 2 means one
  // more notice, and still 2 after the third start means none.
  EXPECT_EQ(talmor::messages().size(), 2u);
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Pytaj"), "1");

  start(0);
  EXPECT_EQ(talmor::messages().size(), 2u) << "not shown again";
}

struct PytajCase {
  const char* stored;  // nullptr: no key
  bool shown;
};

class InstallNotice : public Scenario, public ::testing::WithParamInterface<PytajCase> {};

// The low 16 bits decide: 65536 leaves 0 and shows the notice, 65537 leaves 1 and -1 leaves
// 0xFFFF, so both suppress it. A missing key or "abc" counts as 0. No answer is queued, so a shown
// notice ends with "0" stored, whatever was there before.
TEST_P(InstallNotice, FollowsTheStoredFlag) {
  load();
  if (GetParam().stored) talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", GetParam().stored);
  ASSERT_EQ(connect(), 0);
  ASSERT_EQ(start(0), 0);
  EXPECT_EQ(talmor::messages().size(), GetParam().shown ? 1u : 0u);
  const auto stored = talmor::profileValue("merdal.ini", "merdal", "Pytaj");
  if (GetParam().shown)
    EXPECT_EQ(stored, "0");
  else
    EXPECT_EQ(stored, GetParam().stored) << "no write";
}

// "Pytaj" is a 16-bit flag read with "%d": only its low 16 bits count.
INSTANTIATE_TEST_SUITE_P(Flags, InstallNotice,
                         ::testing::Values(PytajCase{nullptr, true}, PytajCase{"0", true}, PytajCase{"1", false},
                                           PytajCase{"-1", false}, PytajCase{"abc", true}, PytajCase{"65536", true},
                                           PytajCase{"65537", false}));

// The first load is refused for the documents, the second only for the items. A report that also
// listed 980/1000 would mean that sizes or rows had survived the unload.
TEST_F(Lifecycle, ReloadingStartsFresh) {
  config.documentRecordSize = 1000;
  load();
  connect();
  plugin.unload();
  config.documentRecordSize = 980;
  config.itemRecordSize = 300;
  load();
  connect();
  start(1);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].text, sizeReport("\x01tp25p40\x01Tspr_dok\t298\t300\n"));
}

// ---- a start that meets a missing host entry ----

using harness::MissingEntry;
constexpr int kAbort = harness::kBoxAbort;
constexpr unsigned kProfileAccess = host::ordinalOf(host::Ordinal::ProfileAccess);
constexpr unsigned kRunBuiltinDialog = host::ordinalOf(host::Ordinal::RunBuiltinDialog);

// Only the address of this handler is used, to see whether a second detach overwrites the slot.
host::i32 MERDAL_STDCALL laterHandler(host::i32, host::u16, host::i32, host::i32, host::i32, host::TableDescriptor*,
                                      host::i32, host::i32, host::i32, host::u16, host::i32) {
  return 0;
}

class StartWithMissingEntry : public Scenario, public ::testing::WithParamInterface<MissingEntry> {};

// The entry goes after an accepted connect, so that the start is the first to
// call it if anything is: the installation notice calls ProfileAccess and
// RunBuiltinDialog. Whatever the answer, the start succeeds with the hook in
// (the notice shown as far as it got), a register command is handed on once
// with its result, and detach puts the host's handler back, once.
TEST_P(StartWithMissingEntry, StartsWithTheHookIn) {
  const MissingEntry& c = GetParam();
  load();
  ASSERT_EQ(connect(), 0);
  host::TableDescriptor* table = talmor::table(host::kDocumentTable);
  const auto hostHandler = table->commandHandler;
  talmor::removeEntry(c.ordinal);
  // One answer is enough, as at most one box is expected; for entries the start does not reach it
  // stays unused.
  winapi::boxAnswers() = {c.answer};

  EXPECT_EQ(start(0), 0);
  EXPECT_NE(table->commandHandler, hostHandler) << "the hook is in";
  const bool reached = c.ordinal == kProfileAccess || c.ordinal == kRunBuiltinDialog;
  EXPECT_EQ(winapi::boxes().size(), reached ? 1u : 0u) << "reported once, where the start calls it";
  // Without RunBuiltinDialog the notice cannot appear, whatever the answer. Without ProfileAccess
  // it is lost only on abort; another answer lets the start go on to show it. The remaining
  // entries play no part in the start.
  const bool noticeShown = c.ordinal != kRunBuiltinDialog && !(c.ordinal == kProfileAccess && c.answer == kAbort);
  std::vector<talmor::Message> expected;
  if (noticeShown) expected.push_back({0, "RunBuiltinDialog", "", notice(), host::kInstallNoticeDialog});
  EXPECT_EQ(talmor::messages(), expected) << "the notice as far as the start got";

  talmor::commands().clear();
  talmor::setCommandResult(0x2468);
  const talmor::Command later = command(232, 805);
  EXPECT_EQ(deliver(later), 0x2468);
  ASSERT_EQ(talmor::commands().size(), 1u) << "handed on once";
  EXPECT_EQ(talmor::commands()[0], later);

  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, hostHandler) << "the host's handler is back";
  table->commandHandler = &laterHandler;  // the host's own business from now on
  EXPECT_EQ(detach(), 0);
  EXPECT_EQ(table->commandHandler, &laterHandler) << "put back once only";
  // The slot gets the host's handler back before the test ends.
  table->commandHandler = hostHandler;
}

INSTANTIATE_TEST_SUITE_P(Entries, StartWithMissingEntry, ::testing::ValuesIn(harness::missingEntries()),
                         [](const auto& info) { return harness::caseName(info.param); });

}  // namespace
