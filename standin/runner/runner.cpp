#include "standin/runner/runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/message_text.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register_control.h"
#include "support/mazovia.h"

namespace runner {
namespace {

bool parseCommand(const std::string& v, CommandSpec& c) {
  const auto colon = v.find(':');
  long event, reg;
  if (colon == std::string::npos || !harness::parseNumber(v.substr(0, colon), event) ||
      !harness::parseNumber(v.substr(colon + 1), reg) || reg < 0 || reg > 65535)
    return false;
  c.event = static_cast<std::int32_t>(event);
  c.reg = static_cast<std::uint16_t>(reg);
  return true;
}

// Everything the host showed since the last call, in the order shown.
class Screen {
 public:
  void printNew() {
    auto& messages = talmor::messages();
    auto& runs = talmor::dialogRuns();
    while (message_ < messages.size() || run_ < runs.size()) {
      const bool takeMessage =
          run_ >= runs.size() || (message_ < messages.size() && messages[message_].seq < runs[run_].seq);
      if (takeMessage)
        print(messages[message_++]);
      else
        print(runs[run_++]);
    }
    auto& delivered = talmor::deliveries();
    for (; delivery_ < delivered.size(); ++delivery_) print(delivered[delivery_]);
  }

 private:
  static void print(const talmor::Message& m) {
    if (m.service == "RunBuiltinDialog")
      std::printf("\n[host dialog %u]\n", m.flags);
    else
      std::printf("\n[%s] %s\n", m.service.c_str(), talmor::toUtf8(m.caption).c_str());
    for (const std::string& line : talmor::renderMessage(m.text)) std::printf("  | %s\n", line.c_str());
  }

  static void print(const talmor::DialogRun& r) {
    std::printf("\n[dialog %u]\n", r.dialog);
    for (const std::string& picture : r.pictures) std::printf("%s", picture.c_str());
    if (!r.error.empty()) std::printf("  (the dialog failed: %s)\n", r.error.c_str());
    std::printf("  closed with 0x%04X%s\n", static_cast<unsigned>(static_cast<std::uint16_t>(r.code)),
                r.code == host::kClosedByOk ? " (OK)" : r.scriptRanOut ? " (Esc: the script ended)" : " (cancelled)");
  }

  static void print(const talmor::Delivery& d) {
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = d.bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    std::printf("\n[delivery] kind %d took %s: %zu bytes, %zu lines (Mazovia, CR LF), shown in UTF-8:\n", d.kind,
                d.name.c_str(), d.bytes.size(), lines);
    std::size_t start = 0;
    while (start < d.bytes.size()) {
      std::size_t end = d.bytes.find("\r\n", start);
      const bool crlf = end != std::string::npos;
      if (!crlf) end = d.bytes.size();
      std::printf("  %s%s\n", talmor::toUtf8(d.bytes.substr(start, end - start)).c_str(), crlf ? "" : "  (no line end)");
      start = crlf ? end + 2 : end;
    }
  }

  std::size_t message_ = 0, run_ = 0, delivery_ = 0;
};

}  // namespace

std::string usage() {
  return std::string("usage: merdal-host [options]\n"
         "Loads the merdal plug-in into the stand-in host and runs the host's sequence:\n"
         "connect, start, the register commands given, detach. Prints what the host's\n"
         "user would see: messages, dialogs as character-cell pictures, delivered files.\n"
         "\n"
         "  --session FILE         a session file (JSON): fixture, commands, dialog scripts\n"
         "  --command EVENT:REG    deliver a register command (231:805 is Ctrl+1), repeatable\n"
         "  --dialog SCRIPT        a script for the next dialog of the last command given:\n"
         "                         keys (F2..F8 F12 Esc Enter INS Ctrl-INS Up Down PgUp PgDn\n"
         "                         Home End), 'text' to type, ~ to clear, @ for a picture\n"
         "  --acknowledge          the user confirms the installation notice\n") +
         harness::hostOptionsUsage() + "  --help                 this text\n";
}

bool parseArguments(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const harness::Taken taken = harness::takeHostOption(argc, argv, i, o, error);
    if (taken == harness::Taken::Error) return false;
    if (taken == harness::Taken::Yes) continue;
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--acknowledge") {
      o.acknowledge = true;
    } else if ((a == "--session" || a == "--command" || a == "--dialog") && !hasValue) {
      error = a + " needs a value";
      return false;
    } else if (a == "--session") {
      if (!readSession(argv[++i], o, error)) return false;
    } else if (a == "--command") {
      CommandSpec c;
      if (!parseCommand(argv[++i], c)) {
        error = std::string("bad --command ") + argv[i] + " (EVENT:REGISTER)";
        return false;
      }
      o.commands.push_back(c);
    } else if (a == "--dialog") {
      if (o.commands.empty()) {
        error = "--dialog belongs to a --command given before it";
        return false;
      }
      o.commands.back().dialogs.push_back(argv[++i]);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

bool readSession(const std::string& path, Options& o, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = path + ": not a JSON object";
    return false;
  }
  const std::filesystem::path base = std::filesystem::absolute(path).parent_path();
  try {
    for (const auto& [key, value] : j.items()) {
      if (key == "comment") continue;
      if (key == "fixture") {
        o.fixture = (base / value.get<std::string>()).string();
      } else if (key == "acknowledge") {
        o.acknowledge = value.get<bool>();
      } else if (key == "refuseDelivery") {
        o.refuseDelivery = value.get<bool>();
      } else if (key == "apiVersion") {
        o.apiVersion = value.get<std::int32_t>();
      } else if (key == "ini") {
        for (const auto& [k, v] : value.items()) o.ini.emplace_back(k, v.get<std::string>());
      } else if (key == "commands") {
        for (const auto& c : value) {
          CommandSpec spec;
          spec.event = c.at("event").get<std::int32_t>();
          spec.reg = c.at("register").get<std::uint16_t>();
          if (c.contains("dialogs"))
            for (const auto& d : c.at("dialogs")) spec.dialogs.push_back(d.get<std::string>());
          o.commands.push_back(spec);
        }
      } else {
        error = path + ": unknown field \"" + key + "\"";
        return false;
      }
    }
  } catch (const nlohmann::json::exception& e) {
    error = path + ": " + e.what();
    return false;
  }
  return true;
}

int run(const Options& o) {
  const talmor::Config config = o.config();

  // Scripts are checked before anything runs.
  std::vector<std::vector<talmor::dialogs::Script>> scripts;
  for (const CommandSpec& c : o.commands) {
    scripts.emplace_back();
    for (const std::string& line : c.dialogs) {
      std::string error;
      talmor::dialogs::Script s;
      if (!talmor::parseScript(line, s, error)) {
        std::fprintf(stderr, "merdal-host: dialog script \"%s\": %s\n", line.c_str(), error.c_str());
        return 2;
      }
      scripts.back().push_back(std::move(s));
    }
  }

  const std::string fixture = o.fixture.empty() ? "" : std::filesystem::absolute(o.fixture).string();
  std::error_code ec;
  std::filesystem::create_directories(o.directory, ec);
  std::filesystem::current_path(o.directory, ec);
  if (ec) {
    std::fprintf(stderr, "merdal-host: cannot work in %s: %s\n", o.directory.c_str(), ec.message().c_str());
    return 1;
  }
  talmor::reset(config);
  if (!fixture.empty()) {
    std::string error;
    if (!talmor::loadRegisters(fixture, error)) {
      std::fprintf(stderr, "merdal-host: %s\n", error.c_str());
      return 1;
    }
  }
  for (const auto& [key, value] : o.ini) talmor::setProfileValue("merdal.ini", "merdal", key, value);
  if (o.acknowledge) talmor::builtinDialogAnswers().push_back(1);
  talmor::refuseDelivery(o.refuseDelivery);

  std::printf("host: TALMOR ready, interface version 0x%X\n", static_cast<unsigned>(o.apiVersion));
  const std::string path = o.plugin.empty() ? harness::defaultPluginPath() : o.plugin;
  harness::PluginModule plugin;
  std::string error;
  if (!plugin.load(path, error)) {
    std::fprintf(stderr, "merdal-host: %s\n", error.c_str());
    return 1;
  }
  std::printf("host: loaded %s\n", path.c_str());
  Screen screen;

  char description[512] = {};
  static int context = 0;
  const std::int32_t verdict = plugin.connect(&context, description);
  std::printf("host: PluginConnect -> %d; the plug-in describes itself as:\n", verdict);
  for (const std::string& line : talmor::renderMessage(description)) std::printf("  | %s\n", line.c_str());

  const std::int32_t mode = verdict == 0 ? 0 : 1;
  const std::int32_t started = plugin.start(mode);
  std::printf("host: PluginStart(%d) -> %d\n", mode, started);
  screen.printNew();

  if (verdict == 0 && started == 0) {
    host::TableDescriptor* registerTable = talmor::table(host::kDocumentTable);
    for (std::size_t i = 0; i < o.commands.size(); ++i) {
      const CommandSpec& c = o.commands[i];
      for (auto& s : scripts[i]) talmor::dialogScripts().push_back(std::move(s));
      const std::size_t before = talmor::commands().size();
      std::printf("\n== command %d in register %u%s\n", c.event, c.reg,
                  c.event == host::kCtrl1Event ? " (Ctrl+1: send documents in a file)" : "");
      const std::int32_t result =
          registerTable->commandHandler(c.event, c.reg, 0, 0, 0, registerTable, 0, 0, 0, 0, 0);
      screen.printNew();
      talmor::dialogScripts().clear();
      const bool handedOn = talmor::commands().size() == before + 1;
      std::printf("\nhost: the command %s the host's own handler (result %d)%s\n",
                  handedOn ? "reached" : "did NOT reach", result,
                  std::filesystem::exists("DOWODY.TXT") ? "; DOWODY.TXT is left in the folder" : "");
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
