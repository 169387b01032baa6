// A GoogleTest fixture that runs the plug-in in the stand-in host: a fresh
// host, a folder of its own as the current directory, and the plug-in loaded
// anew for every test, so no module state survives from one test to the next.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/winapi/winapi.h"

namespace harness {

class Scenario : public ::testing::Test {
 public:
  // The plug-in's file name as its reports show it.
  static std::string reportedFileName();

 protected:
  void SetUp() override;
  void TearDown() override;

  // The host's configuration before the plug-in loads; tests change it in
  // their own SetUp or before calling load().
  talmor::Config config;

  // Resets the host with `config` and loads the plug-in (anew, when it was).
  void load();

  std::int32_t connect(bool withBuffer = true);
  std::int32_t start(std::int32_t mode) { return plugin.start(mode); }
  std::int32_t detach() { return plugin.connect(nullptr, nullptr); }

  // Delivers a command to table 44's handler with recognisable arguments.
  talmor::Command command(std::int32_t event, host::u16 reg);
  std::int32_t deliver(const talmor::Command& c);

  std::filesystem::path folder;
  PluginModule plugin;
  char description[512];

 private:
  std::filesystem::path previous;
};

}  // namespace harness
