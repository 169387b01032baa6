#include "standin/harness/scenario.h"

#include <cstring>
#include <random>

namespace harness {

void Scenario::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  previous = std::filesystem::current_path();
  // A folder of the test's own, apart from other runs of the same tests.
  static const std::string run = std::to_string(std::random_device{}());
  folder = std::filesystem::temp_directory_path() / ("merdal-tests-" + run) /
           (std::string(info->test_suite_name()) + "." + info->name());

  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  // The host's folders are the configuration's defaults: merdal.ini in this
  // folder, delivered files in outbox/ beside it.
}

void Scenario::TearDown() {
  plugin.unload();
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void Scenario::load() {
  plugin.unload();
  talmor::reset(config);
  winapi::reset();
  std::string error;
  ASSERT_TRUE(plugin.load(defaultPluginPath(), error)) << error;
}

std::int32_t Scenario::connect(bool withBuffer) {
  static int context;
  std::memset(description, 0, sizeof description);
  return plugin.connect(&context, withBuffer ? description : nullptr);
}

talmor::Command Scenario::command(std::int32_t event, host::u16 reg) {
  return {event, reg, 3, 4, 5, talmor::table(host::kDocumentTable), 7, 8, 9, 10, 11};
}

std::int32_t Scenario::deliver(const talmor::Command& c) {
  host::TableDescriptor* t = talmor::table(host::kDocumentTable);
  return c.passTo(t->commandHandler);
}

std::string Scenario::reportedFileName() {
#if defined(_WIN32)
  return "merdal.dll";
#else
  return defaultPluginPath();
#endif
}

}  // namespace harness
