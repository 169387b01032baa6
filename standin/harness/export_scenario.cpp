#include "standin/harness/export_scenario.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "standin/talmor/profile.h"

namespace harness {

void ExportScenario::SetUp() { Scenario::SetUp(); }

void ExportScenario::startWith(const std::string& fixtureJson) {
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

  host::TableDescriptor* table = talmor::table(host::kDocumentTable);
  auto* record = static_cast<unsigned char*>(table->currentRecord);
  for (int i = 0; i < 980; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
  const std::vector<unsigned char> before(record, record + 980);

  talmor::commands().clear();
  talmor::setCommandResult(0x5EED);
  const talmor::Command c = command(event, reg);
  EXPECT_EQ(deliver(c), 0x5EED) << "the host's result comes back";
  ASSERT_EQ(talmor::commands().size(), 1u) << "handed on exactly once";
  EXPECT_EQ(talmor::commands()[0], c) << "with its eleven arguments";
  EXPECT_EQ(std::vector<unsigned char>(record, record + 980), before) << "the current record is put back";
  EXPECT_EQ(talmor::liveBlocks(), 0u) << "every block given back";
  EXPECT_EQ(talmor::liveCallbacks(), 0u);
  EXPECT_EQ(talmor::liveDialogBases(), 0u) << "the export object is destroyed";
  EXPECT_EQ(talmor::openFiles(), 0u);
  EXPECT_EQ(talmor::registers().counters().open, 0) << "every scan ended";
  EXPECT_TRUE(talmor::dialogScripts().empty()) << "a dialog the test scripted did not open";
  talmor::dialogScripts().clear();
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
  return d.back().bytes;
}

std::optional<std::string> ExportScenario::leftOnDisk() {
  std::ifstream in("DOWODY.TXT", std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

talmor::Message message(const char* service, const std::string& caption, const std::string& text) {
  talmor::Message m;
  m.service = service;
  m.caption = caption;
  m.text = text;
  m.flags = 1;
  return m;
}

}  // namespace harness
