#include "standin/runner/runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/message_text.h"
#include "support/mazovia.h"

namespace runner {
namespace {

bool parseNumber(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && end && *end == 0;
}

bool parseSize(const std::string& text, std::optional<std::int16_t>& size) {
  if (text == "none") {
    size.reset();
    return true;
  }
  long v;
  if (!parseNumber(text, v) || v < -32768 || v > 32767) return false;
  size = static_cast<std::int16_t>(v);
  return true;
}

// Prints the messages the host showed since `from`.
void printMessages(std::size_t& from) {
  auto& all = talmor::messages();
  for (; from < all.size(); ++from) {
    const talmor::Message& m = all[from];
    std::printf("\n[%s] %s (flags 0x%X)\n", m.service.c_str(), talmor::toUtf8(m.caption).c_str(), m.flags);
    for (const std::string& line : talmor::renderMessage(m.text)) std::printf("  | %s\n", line.c_str());
  }
}

}  // namespace

const char* usage() {
  return "usage: merdal-host [options]\n"
         "Loads the merdal plug-in into the stand-in host and runs the host's sequence:\n"
         "connect, start, the register commands given, detach. Prints what the host shows.\n"
         "\n"
         "  --plugin PATH          the plug-in (default: where the build left it)\n"
         "  --dir DIR              the host's folder: merdal.ini, DOWODY.TXT, outbox/ (default .)\n"
         "  --api-version N        the host's interface version (default 0x70)\n"
         "  --tspr-size N|none     record size of table 44 (default 980; none: no table)\n"
         "  --tspr-dok-size N|none record size of table 45 (default 298)\n"
         "  --acknowledge          the user confirms the installation notice\n"
         "  --command EVENT:REG    deliver a register command (e.g. 231:805), repeatable\n"
         "  --help                 this text\n";
}

bool parseArguments(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long n;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--plugin") {
      if (!value(o.plugin)) return false;
    } else if (a == "--dir") {
      if (!value(o.directory)) return false;
    } else if (a == "--api-version") {
      if (!value(v) || !parseNumber(v, n)) return error.empty() ? (error = "bad --api-version", false) : false;
      o.apiVersion = static_cast<std::int32_t>(n);
    } else if (a == "--tspr-size") {
      if (!value(v) || !parseSize(v, o.documentRecordSize)) return error.empty() ? (error = "bad --tspr-size", false) : false;
    } else if (a == "--tspr-dok-size") {
      if (!value(v) || !parseSize(v, o.itemRecordSize)) return error.empty() ? (error = "bad --tspr-dok-size", false) : false;
    } else if (a == "--acknowledge") {
      o.acknowledge = true;
    } else if (a == "--command") {
      if (!value(v)) return false;
      const auto colon = v.find(':');
      long event, reg;
      if (colon == std::string::npos || !parseNumber(v.substr(0, colon), event) ||
          !parseNumber(v.substr(colon + 1), reg) || reg < 0 || reg > 65535) {
        error = "bad --command " + v + " (EVENT:REGISTER)";
        return false;
      }
      o.commands.push_back({static_cast<std::int32_t>(event), static_cast<std::uint16_t>(reg)});
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

int run(const Options& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.directory, ec);
  std::filesystem::current_path(o.directory, ec);
  if (ec) {
    std::fprintf(stderr, "merdal-host: cannot work in %s: %s\n", o.directory.c_str(), ec.message().c_str());
    return 1;
  }
  talmor::Config config;
  config.apiVersion = o.apiVersion;
  config.documentRecordSize = o.documentRecordSize;
  config.itemRecordSize = o.itemRecordSize;
  talmor::reset(config);
  if (o.acknowledge) talmor::builtinDialogAnswers().push_back(1);

  std::printf("host: TALMOR ready, interface version 0x%X\n", static_cast<unsigned>(o.apiVersion));
  const std::string path = o.plugin.empty() ? harness::defaultPluginPath() : o.plugin;
  harness::PluginModule plugin;
  std::string error;
  if (!plugin.load(path, error)) {
    std::fprintf(stderr, "merdal-host: %s\n", error.c_str());
    return 1;
  }
  std::printf("host: loaded %s\n", path.c_str());
  std::size_t shown = 0;

  char description[512] = {};
  int context = 0;
  const std::int32_t verdict = plugin.connect(&context, description);
  std::printf("host: PluginConnect -> %d; the plug-in describes itself as:\n", verdict);
  for (const std::string& line : talmor::renderMessage(description)) std::printf("  | %s\n", line.c_str());

  const std::int32_t started = plugin.start(verdict == 0 ? 0 : 1);
  std::printf("host: PluginStart(%d) -> %d\n", verdict == 0 ? 0 : 1, started);
  printMessages(shown);

  if (verdict == 0 && started == 0) {
    host::TableDescriptor* registerTable = talmor::table(host::kDocumentTable);
    for (const CommandSpec& c : o.commands) {
      const std::size_t before = talmor::commands().size();
      std::printf("\nhost: command %d in register %u\n", c.event, c.reg);
      const std::int32_t result =
          registerTable->commandHandler(c.event, c.reg, 0, 0, 0, registerTable, 0, 0, 0, 0, 0);
      printMessages(shown);
      const bool handedOn = talmor::commands().size() == before + 1;
      std::printf("host: command %s the host's own handler; result %d\n",
                  handedOn ? "reached" : "did NOT reach", result);
    }
  } else {
    std::printf("host: the plug-in is not started\n");
  }

  plugin.notify();
  const std::int32_t detached = plugin.connect(nullptr, nullptr);
  std::printf("\nhost: PluginConnect(null) -> %d\n", detached);
  plugin.unload();
  std::printf("host: unloaded\n");
  return 0;
}

}  // namespace runner
