#include "standin/harness/export_scenario.h"

#include <algorithm>
#include <filesystem>

#include "format/dowody.h"
#include "standin/harness/export_file.h"
#include "standin/talmor/profile.h"
#include "support/mazovia.h"

namespace harness {
namespace {

// The entries whose absence leaves something of the run with the host.
constexpr unsigned kHostFree = 21287, kScanEnd = 52281, kDestroyCallback = 20973, kFileClose = 52305,
                   kDialogBaseConstruct = 20902, kDialogBaseDestruct = 20903;

const std::string kNotSaved = "Dokumentu nie zapisano!"_mz;


}  // namespace

const std::vector<talmor::Message>& exportMessages() {
  static const std::vector<talmor::Message> all = {
      message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz),
      message("ShowMessage", "Uwaga", kNotSaved),
      message("ShowMessage", "Błąd"_mz, "Brak dokumentów spełniających kryteria!"_mz),
      message("ShowMessage", "Błąd"_mz, "Błąd operacji dyskowej!"_mz),
      message("ShowMessage", "Błąd"_mz, "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Błąd operacji dyskowej w merdal!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Błąd podczas alokowania pamięci w merdal!\nOperacja niekompletna!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Zbyt wiele dokumentów w merdal!\nLista zawiera pierwsze 32767."_mz),
  };
  return all;
}

void ExportScenario::hostLacks(unsigned ordinal) {
  talmor::removeEntry(ordinal);
  lacking_.insert(ordinal);
}

void ExportScenario::TearDown() {
  talmor::dialogDriver() = nullptr;
  Scenario::TearDown();
}

void ExportScenario::startWith(const std::string& fixtureJson) {
  lacking_.clear();
  scriptsMayRemain_ = false;
  load();
  std::string error;
  ASSERT_TRUE(talmor::loadRegistersText(fixtureJson, error)) << error;
  talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1");
  ASSERT_EQ(connect(), 0);
  ASSERT_EQ(start(0), 0);
}

void ExportScenario::runCommand(host::u16 reg, const std::vector<std::string>& dialogs, std::int32_t event) {
  for (const std::string& line : dialogs) {
    talmor::dialogs::Script script;
    std::string error;
    ASSERT_TRUE(talmor::parseScript(line, script, error)) << error;
    talmor::dialogScripts().push_back(std::move(script));
  }
  messagesBefore_ = talmor::messages().size();
  runsBefore_ = talmor::dialogRuns().size();
  deliveriesBefore_ = talmor::deliveries().size();
  boxesBefore_ = winapi::boxes().size();
  const std::optional<std::string> fileBefore = leftOnDisk();

  host::TableDescriptor* table = talmor::table(host::kDocumentTable);
  auto* record = static_cast<unsigned char*>(table->currentRecord);
  for (int i = 0; i < 980; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
  const std::vector<unsigned char> before(record, record + 980);

  talmor::commands().clear();
  talmor::setCommandResult(0x5EED);
  const std::size_t nestedBefore = talmor::nestedCommands().size();
  const talmor::Command c = command(event, reg);
  EXPECT_EQ(deliver(c), 0x5EED) << "the host's result comes back";
  // Commands a dialog script delivered while the run was inside a dialog
  // reached the host's handler first, each once and unchanged, and each
  // got the host's result back.
  const std::vector<talmor::NestedCommand> nested(
      talmor::nestedCommands().begin() + static_cast<std::ptrdiff_t>(nestedBefore), talmor::nestedCommands().end());
  ASSERT_EQ(talmor::commands().size(), nested.size() + 1) << "handed on exactly once";
  for (std::size_t i = 0; i < nested.size(); ++i) {
    EXPECT_EQ(talmor::commands()[i], nested[i].command) << "a nested command with its eleven arguments";
    EXPECT_EQ(nested[i].result, 0x5EED) << "a nested command gets the host's result";
  }
  EXPECT_EQ(talmor::commands().back(), c) << "with its eleven arguments";
  EXPECT_EQ(std::vector<unsigned char>(record, record + 980), before) << "the current record is put back";
  if (!lacks(kHostFree)) {
    EXPECT_EQ(talmor::liveBlocks(), 0u) << "every block given back";
  }
  if (!lacks(kDestroyCallback)) {
    EXPECT_EQ(talmor::liveCallbacks(), 0u);
  }
  if (!lacks(kDialogBaseConstruct) && !lacks(kDialogBaseDestruct)) {
    EXPECT_EQ(talmor::liveDialogBases(), 0u) << "the export object is destroyed";
  }
  if (!lacks(kFileClose)) {
    EXPECT_EQ(talmor::openFiles(), 0u);
  }
  if (!lacks(kScanEnd)) {
    EXPECT_EQ(talmor::registers().counters().open, 0) << "every scan ended";
  }
  if (!scriptsMayRemain_) {
    EXPECT_TRUE(talmor::dialogScripts().empty()) << "a dialog the test scripted did not open";
  }
  talmor::dialogScripts().clear();

  const std::vector<talmor::Message> now = shown();
  for (std::size_t i = 0; i < now.size(); ++i) {
    EXPECT_NE(std::find(exportMessages().begin(), exportMessages().end(), now[i]), exportMessages().end())
        << "not a message of the export: " << ::testing::PrintToString(now[i]);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(now[j] == now[i]) << "shown twice: " << ::testing::PrintToString(now[i]);
  }
  const auto& boxes = winapi::boxes();
  for (std::size_t i = boxesBefore_; i < boxes.size(); ++i)
    for (std::size_t j = boxesBefore_; j < i; ++j)
      EXPECT_FALSE(boxes[j].text == boxes[i].text) << "the same binding box twice: " << boxes[i].text;

  // An unclosed file may be incomplete and, on Windows, cannot be deleted.
  if (lacks(kFileClose)) return;
  const std::optional<std::string> file = leftOnDisk();
  const bool refused = std::any_of(now.begin(), now.end(), [](const talmor::Message& m) { return m.text == kNotSaved; });
  for (std::size_t i = deliveriesBefore_; i < talmor::deliveries().size(); ++i)
    EXPECT_TRUE(dowody::read(talmor::deliveries()[i].bytes).wholeRecords()) << "every line has its 18 fields and CR LF";
  if (refused) {
    ASSERT_TRUE(file.has_value()) << "a refused delivery leaves the file";
    EXPECT_TRUE(dowody::read(*file).wholeRecords()) << "every line has its 18 fields and CR LF";
  } else if (file) {
    EXPECT_EQ(file, fileBefore) << "DOWODY.TXT stays only after a refused delivery";
  }
}

std::vector<talmor::Message> ExportScenario::shown() const {
  return {talmor::messages().begin() + static_cast<std::ptrdiff_t>(messagesBefore_), talmor::messages().end()};
}

std::vector<talmor::DialogRun> ExportScenario::dialogsShown() const {
  return {talmor::dialogRuns().begin() + static_cast<std::ptrdiff_t>(runsBefore_), talmor::dialogRuns().end()};
}

std::optional<std::string> ExportScenario::delivered() const {
  const auto& d = talmor::deliveries();
  if (d.size() == deliveriesBefore_) return std::nullopt;
  EXPECT_EQ(d.size(), deliveriesBefore_ + 1) << "delivered once";
  EXPECT_EQ(d.back().kind, 11);
  EXPECT_EQ(d.back().name, "DOWODY.TXT");
  EXPECT_TRUE(dowody::read(d.back().bytes).wholeLines()) << "every line ends with CR LF";
  return d.back().bytes;
}

std::optional<std::string> ExportScenario::leftOnDisk() { return fileBytes("DOWODY.TXT"); }

talmor::Message message(const char* service, const std::string& caption, const std::string& text) {
  talmor::Message m;
  m.service = service;
  m.caption = caption;
  m.text = text;
  m.flags = 1;
  return m;
}

}  // namespace harness
