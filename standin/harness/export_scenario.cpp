#include "standin/harness/export_scenario.h"

#include <algorithm>

#include "standin/harness/export_file.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/facts.h"

#if defined(__SANITIZE_ADDRESS__)
#define MERDAL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERDAL_LEAK_CHECKED 1
#endif
#endif
#if defined(MERDAL_LEAK_CHECKED) && !defined(_WIN32)
#include <sanitizer/lsan_interface.h>
#endif

namespace harness {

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
  talmor::setProfileValue(talmor::facts::kIniFile, talmor::facts::kIniSection, "Pytaj", "1");
  ASSERT_EQ(connect(), 0);
  ASSERT_EQ(start(0), 0);
}

bool ExportScenario::beginCommand(const std::vector<std::string>& dialogs) {
  for (const std::string& line : dialogs) {
    talmor::dialogs::Script script;
    std::string error;
    if (!talmor::parseScript(line, script, error)) {
      ADD_FAILURE() << "the dialog script " << line << ": " << error;
      return false;
    }
    talmor::dialogScripts().push_back(std::move(script));
  }
  messagesBefore_ = talmor::messages().size();
  runsBefore_ = talmor::dialogRuns().size();
  deliveriesBefore_ = talmor::deliveries().size();
  talmor::commands().clear();
  return true;
}

void ExportScenario::runCommand(host::u16 reg, const std::vector<std::string>& dialogs, std::int32_t event) {
  if (!beginCommand(dialogs)) return;
  RunCheck check(lacking_);
  check.before(talmor::table(host::kDocumentTable));
  const talmor::Command c = command(event, reg);
  const std::int32_t result = deliver(c);
  for (const std::string& broken : check.after(c, result)) ADD_FAILURE() << broken;
  if (!scriptsMayRemain_) {
    EXPECT_TRUE(talmor::dialogScripts().empty()) << "a dialog the test scripted did not open";
  }
  talmor::dialogScripts().clear();
}

// The host's unwind calls the handlers on its chain and then jumps to its
// catch: the C++ frames in between, the stand-in's own dialog loop among them
// (with the script it took), are left without their destructors, as a host's
// error handling leaves frames of another compiler's. What those frames held
// is no leak of the plug-in's; what the plug-in opened, the checks after the
// run count.
#if defined(MERDAL_LEAK_CHECKED) && !defined(_WIN32)
struct FramesLeftUncleaned {
  FramesLeftUncleaned() { __lsan_disable(); }
  ~FramesLeftUncleaned() { __lsan_enable(); }
  FramesLeftUncleaned(const FramesLeftUncleaned&) = delete;
  FramesLeftUncleaned& operator=(const FramesLeftUncleaned&) = delete;
};
#else
struct FramesLeftUncleaned {};
#endif

ExportScenario::Abandoned ExportScenario::runAbandoned(host::u16 reg, const std::vector<std::string>& dialogs,
                                                       bool hostUnwinds) {
  [[maybe_unused]] const FramesLeftUncleaned leftUncleaned;
  if (!beginCommand(dialogs)) return {};
  host::TableDescriptor* t = talmor::table(host::kDocumentTable);
  auto* record = static_cast<unsigned char*>(t->currentRecord);
  for (std::size_t i = 0; i < host::kDocumentRecordSize; ++i) record[i] = static_cast<unsigned char>(i * 5 + 1);
  const std::vector<unsigned char> before(record, record + host::kDocumentRecordSize);

  Abandoned out;
  const talmor::Command c = command(host::kCtrl1Event, reg);
  out.caught = talmor::catchHostException([&] { deliver(c); }, hostUnwinds);
  out.recordPutBack = std::equal(before.begin(), before.end(), static_cast<unsigned char*>(t->currentRecord));
  out.handedOn = !talmor::commands().empty();
  talmor::dialogScripts().clear();
  return out;
}

std::vector<talmor::Message> ExportScenario::shown() const {
  return {talmor::messages().begin() + static_cast<std::ptrdiff_t>(messagesBefore_), talmor::messages().end()};
}

std::vector<talmor::DialogRun> ExportScenario::dialogsShown() const {
  return {talmor::dialogRuns().begin() + static_cast<std::ptrdiff_t>(runsBefore_), talmor::dialogRuns().end()};
}

std::optional<std::string> ExportScenario::delivered() const {
  const auto& d = talmor::deliveries();
  // The run check has seen to it that this is the one delivery of the
  // command, of DOWODY.TXT, in whole lines of 18 fields.
  if (d.size() == deliveriesBefore_) return std::nullopt;
  return d.back().bytes;
}

std::optional<std::string> ExportScenario::leftOnDisk() { return fileBytes(talmor::facts::kExportFile); }

}  // namespace harness
