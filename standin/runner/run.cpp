#include "standin/runner/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>

#include "host/host_values.h"
#include "standin/harness/entry_box.h"
#include "standin/harness/host_folder.h"
#include "standin/harness/plugin_module.h"
#include "standin/runner/screen.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/message_text.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register_control.h"

namespace runner {
namespace {

namespace fs = std::filesystem;
namespace td = talmor::dialogs;
namespace facts = talmor::facts;

// The session's ini values, stored before the plug-in starts; false, said on
// `err`, when merdal.ini cannot be written.
bool storeIni(const Options& o, std::FILE* err) {
  for (const auto& [key, value] : o.ini) {
    std::string error;
    if (talmor::setProfileValue(facts::kIniFile, facts::kIniSection, key, value, &error)) continue;
    writef(err, "merdal-host: cannot store the session's ini value %s: %s\n", talmor::toUtf8(key).c_str(),
           error.c_str());
    return false;
  }
  return true;
}

// A step a dialog refused did not do what its script says, and a step no
// dialog used did nothing: errors of the script, though the run went on as
// the host's user's would. The status of a run that is done otherwise says
// so. `unused`: the keys left after a dialog closed, and the scripts no
// dialog took.
Status withScriptFaults(Status status, std::size_t unused, std::FILE* err) {
  std::size_t refused = 0;
  for (const talmor::DialogRun& r : talmor::dialogRuns()) refused += r.refused.size();
  if (refused > 0)
    writef(err, "merdal-host: the dialogs refused %zu step%s of the scripts (\"refused\" above)\n", refused,
           refused == 1 ? "" : "s");
  if (unused > 0)
    writef(err, "merdal-host: %zu step%s of the scripts %s not used by any dialog (\"not used\" above)\n", unused,
           unused == 1 ? "" : "s", unused == 1 ? "was" : "were");
  if (refused == 0 && unused == 0) return status;
  return status == Status::Done ? Status::StepRefused : status;
}

// Puts back the current directory a run changes.
class RunScope {
 public:
  RunScope() : previous_(fs::current_path()) {}
  ~RunScope() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  fs::path previous_;
};

// Every command's dialog scripts, parsed before anything runs; false at the
// first bad one, told on `err`.
bool parseScripts(const Options& o, std::FILE* err, std::vector<std::vector<td::Script>>& scripts) {
  for (const CommandSpec& c : o.commands) {
    scripts.emplace_back();
    for (const std::string& line : c.dialogs) {
      std::string error;
      td::Script s;
      if (!talmor::parseScript(line, s, error)) {
        writef(err, "merdal-host: dialog script \"%s\": %s\n", line.c_str(), error.c_str());
        return false;
      }
      scripts.back().push_back(std::move(s));
    }
  }
  return true;
}

// The host's folder becomes the current directory: the one checked, taken
// then, one of the runner's own (made and marked, or carrying its mark)
// cleared of what an earlier run left, or with --keep-state as it is. Done,
// or the status to end with.
std::optional<Status> enterHostFolder(const Options& o, std::FILE* out, std::FILE* err, harness::HostFolder& folder) {
  harness::prepareHostFolder(folder);
  std::string error;
  if (folder.result == harness::HostFolder::Result::Ready && !harness::enterHostFolder(folder, error, true)) {
    writef(err, "merdal-host: cannot work in %s: %s\n", harness::shownName(o.directory).c_str(), error.c_str());
    return Status::CannotRun;
  }
  if (folder.result != harness::HostFolder::Result::Ready) {
    writef(err, "merdal-host: %s\n", folder.error.c_str());
    return folder.result == harness::HostFolder::Result::BadFolder ? Status::BadInput : Status::CannotRun;
  }
  using Found = harness::HostFolder::Found;
  if (o.keepState && folder.found == Found::Marked)
    writef(out, "host: the host's folder as the last run left it (--keep-state)\n");
  else if (o.keepState && folder.found == Found::Users)
    writef(out, "host: the folder as it is, not one of the runner's (--keep-state): nothing cleared\n");
  else if (o.keepState)
    writef(out, "host: a host's folder no run has used (%s): nothing for --keep-state to keep\n",
           folder.made ? "made now" : "it holds none of the host's files");
  else
    writef(out, "host: a fresh host's folder: merdal.ini, DOWODY.TXT and the outbox's deliveries cleared (--keep-state "
                "keeps them)\n");
  return std::nullopt;
}

// The inputs a run takes from files, checked before anything is changed: the
// register file, the host's folder as it would be prepared, and where the
// session's ini values go. The status to end with, said on `err`.
std::optional<Status> checkInputs(const Options& o, const std::string& fixture, std::FILE* err,
                                  harness::HostFolder& folder) {
  std::string error;
  if (!fixture.empty() && !talmor::checkRegisters(fixture, error)) {
    writef(err, "merdal-host: %s\n", error.c_str());
    return Status::CannotRun;
  }
  folder = harness::checkHostFolder(o.directory, !o.keepState, o.keepState, "merdal-host");
  if (folder.result != harness::HostFolder::Result::Ready) {
    writef(err, "merdal-host: %s\n", folder.error.c_str());
    return folder.result == harness::HostFolder::Result::BadFolder ? Status::BadInput : Status::CannotRun;
  }
  if (o.ini.empty()) return std::nullopt;
  // A merdal.ini a fresh run clears is written anew.
  const std::string ini = o.directory + "/merdal.ini";
  const talmor::EntryKind kind = talmor::entryKind(ini);
  const bool cleared = kind == talmor::EntryKind::File && !o.keepState && folder.marked;
  if (kind == talmor::EntryKind::Nothing || cleared) return std::nullopt;
  if (kind != talmor::EntryKind::File)
    error = harness::shownName(ini) + " is " + talmor::entryKindName(kind) + ", not a file";
  else if (!talmor::writableFile(ini))
    error = harness::shownName(ini) + ": " + std::strerror(EACCES);
  else
    return std::nullopt;
  writef(err, "merdal-host: cannot store the session's ini value %s: %s\n", talmor::toUtf8(o.ini.front().first).c_str(),
         error.c_str());
  return Status::CannotRun;
}

// The stand-in host as the options set it up: its tables, the calls that
// fail, the register data, the values of merdal.ini, the user's answers and
// the delivery step.
bool setUpHost(const Options& o, const std::string& fixture, std::FILE* err) {
  std::string error;
  if (!harness::setUpHost(o, fixture, error)) {
    writef(err, "merdal-host: %s\n", error.c_str());
    return false;
  }
  if (!storeIni(o, err)) return false;
  if (o.acknowledge) talmor::builtinDialogAnswers().push_back(1);
  return true;
}

// The host's dialog driver while a run lasts: each dialog takes the command's
// next script; how much of it ran is kept by the index its run will have
// among the host's dialog runs.
class ScriptedDialogs {
 public:
  ScriptedDialogs() {
    talmor::dialogDriver() = [this](const td::Dialog& d, void* data, td::ListCallbacks* list) {
      return runDialog(d, data, list);
    };
  }
  ~ScriptedDialogs() { talmor::dialogDriver() = nullptr; }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  const std::map<std::size_t, ScriptUse>& uses() const { return uses_; }
  // Scripts of the commands that no dialog took, since the run began.
  std::size_t unusedScripts() const { return unusedScripts_; }

  // The scripts of the next command, one per dialog it opens.
  void give(std::vector<td::Script> scripts) {
    pending_.assign(std::make_move_iterator(scripts.begin()), std::make_move_iterator(scripts.end()));
  }

  // Scripts of the command no dialog took, told and dropped; `opened` is the
  // number of dialogs it opened.
  void reportUnused(std::size_t opened, std::FILE* out) {
    if (pending_.empty()) return;
    unusedScripts_ += pending_.size();
    writef(out, "host: %zu dialog script%s of this command %s not used (it opened %zu dialog%s):\n", pending_.size(),
           pending_.size() == 1 ? "" : "s", pending_.size() == 1 ? "was" : "were", opened, opened == 1 ? "" : "s");
    for (const td::Script& s : pending_)
      writef(out, "  %s\n", s.steps.empty() ? "(empty)" : joined(s.steps, 0, s.steps.size()).c_str());
    pending_.clear();
  }

 private:
  td::RunResult runDialog(const td::Dialog& d, void* data, td::ListCallbacks* list) {
    ScriptUse use;
    td::Script script;
    if (!pending_.empty()) {
      script = std::move(pending_.front());
      pending_.pop_front();
      use.scripted = true;
    }
    for (const td::Control& c : d.controls) use.hasList |= c.type == td::kList;
    td::RunResult result = talmor::runScripted(d, data, script, list);
    use.steps = std::move(script.steps);
    use.used = script.next;
    uses_[talmor::dialogRuns().size()] = std::move(use);
    return result;
  }

  std::deque<td::Script> pending_;
  std::map<std::size_t, ScriptUse> uses_;
  std::size_t unusedScripts_ = 0;
};

// The plug-in's answers to the host's start-up calls.
struct Start {
  std::int32_t verdict = -1;  // PluginConnect's
  std::int32_t started = -1;  // PluginStart's
  bool running() const { return verdict == 0 && started == 0; }
};

// PluginConnect, and PluginStart by its verdict, each answer told.
Start startPlugin(harness::PluginModule& plugin, Screen& screen, std::FILE* out) {
  Start s;
  char description[512] = {};
  static int context = 0;
  s.verdict = plugin.connect(&context, description);
  screen.printNew();  // a box shown while it connected
  writef(out, "host: PluginConnect -> %d (%s); the plug-in describes itself as:\n", s.verdict,
         s.verdict == 0 ? "it accepts this host" : "it refuses this host");
  for (const std::string& line : talmor::renderMessage(description)) writef(out, "  | %s\n", line.c_str());
  const std::int32_t mode = s.verdict == 0 ? 0 : 1;
  s.started = plugin.start(mode);
  writef(out, "host: PluginStart(%d) -> %d%s\n", mode, s.started,
         mode != 0        ? " (it shows why it refuses)"
         : s.started == 0 ? " (started: register commands reach the plug-in first)"
                          : " (it did not start)");
  return s;
}

// Command `i` of the options delivered to the register's handler, as the host
// does, with what it showed; whether it reached the host's own handler.
bool runCommand(const Options& o, std::size_t i, std::vector<td::Script> scripts, ScriptedDialogs& dialogs,
                Screen& screen, std::FILE* out) {
  const CommandSpec& c = o.commands[i];
  host::TableDescriptor* registerTable = talmor::table(host::kDocumentTable);
  dialogs.give(std::move(scripts));
  const std::size_t before = talmor::commands().size();
  const std::size_t nestedBefore = talmor::nestedCommands().size();
  const std::size_t runsBefore = talmor::dialogRuns().size();
  const bool exportRegister = facts::isExportRegister(c.reg);
  if (c.event == host::kCtrl1Event && exportRegister)
    writef(out, "\n== command %zu of %zu: Ctrl+1 (event %d) in register %u: send documents in a file\n", i + 1,
           o.commands.size(), c.event, c.reg);
  else if (c.event == host::kCtrl1Event)
    writef(out,
           "\n== command %zu of %zu: Ctrl+1 (event %d) in register %u, not a sales register of the export: "
           "a register command the plug-in hands on\n",
           i + 1, o.commands.size(), c.event, c.reg);
  else
    writef(out, "\n== command %zu of %zu: event %d in register %u, a register command the plug-in hands on\n", i + 1,
           o.commands.size(), c.event, c.reg);
  std::fflush(out);  // a command's output goes out when the command is delivered
  const std::int32_t result = registerTable->commandHandler(c.event, c.reg, 0, 0, 0, registerTable, 0, 0, 0, 0, 0);
  screen.printNew();
  // Commands a script delivered from inside a dialog reach the host's
  // handler too, before this one.
  const auto& nested = talmor::nestedCommands();
  for (std::size_t k = nestedBefore; k < nested.size(); ++k)
    writef(out, "host: command %d in register %u, delivered from inside dialog %u, returned %d\n",
           nested[k].command.event, nested[k].command.reg, nested[k].dialog, nested[k].result);
  const bool handedOn = talmor::commands().size() == before + (nested.size() - nestedBefore) + 1;
  writef(out, "\nhost: the command %s the host's own handler (result %d)%s\n", handedOn ? "reached" : "did NOT reach",
         result,
         talmor::entryKind(facts::kExportFile) == talmor::EntryKind::File ? "; DOWODY.TXT is left in the folder" : "");
  dialogs.reportUnused(talmor::dialogRuns().size() - runsBefore, out);
  return handedOn;
}

// What the options make the host do otherwise than a sound host would.
void tellFaults(const Options& o, std::FILE* out) {
  for (const harness::FailedCall& f : o.failures)
    writef(out, "host: call %u of %s, counted from here, fails (--fail %s)\n", f.n,
           harness::failingServiceName(f.entry), harness::failureText(f).c_str());
}

// The host's shut-down calls: PluginNotify, PluginConnect(null), unloading.
void detach(harness::PluginModule& plugin, std::FILE* out) {
  plugin.notify();
  const std::int32_t detached = plugin.connect(nullptr, nullptr);
  writef(out, "\nhost: PluginConnect(null) -> %d (detached)\n", detached);
  plugin.unload();
  writef(out, "host: unloaded\n");
  std::fflush(out);
}

}  // namespace

Status run(const Options& o, std::FILE* out, std::FILE* err) {
  std::vector<std::vector<td::Script>> scripts;
  if (!parseScripts(o, err, scripts)) return Status::BadInput;

  RunScope scope;
  // Paths given are taken before the host's folder becomes the current one.
  const std::string fixture = o.fixture.empty() ? "" : fs::absolute(o.fixture).string();
  const std::string path = o.plugin.empty()                       ? harness::defaultPluginPath()
                           : fs::path(o.plugin).has_parent_path() ? fs::absolute(o.plugin).string()
                                                                  : o.plugin;
  // Every input is checked before the host's folder is changed: a run that
  // cannot go on leaves it as it was.
  harness::HostFolder folder;  // taken once, held to the run's end
  if (std::optional<Status> failed = checkInputs(o, fixture, err, folder)) return *failed;
  harness::PluginModule plugin;
  std::string error;
  if (!plugin.load(path, error)) {
    writef(err, "merdal-host: %s\n", error.c_str());
    return Status::CannotRun;
  }
  if (const std::optional<Status> failed = enterHostFolder(o, out, err, folder)) return *failed;
  const bool marked = folder.marked;
  std::fflush(out);  // what came before, then an error of the set-up
  if (!setUpHost(o, fixture, err)) return Status::CannotRun;
  ScriptedDialogs dialogs;
  std::deque<int> answers(o.boxAnswers.begin(), o.boxAnswers.end());
  const harness::EntryBoxes boxes([&answers](const harness::EntryBox&) {
    if (answers.empty()) return harness::BoxAnswer{kDefaultBoxAnswer, true};
    const int answer = answers.front();
    answers.pop_front();
    return harness::BoxAnswer{answer, false};
  });

  writef(out, "host: TALMOR ready, interface version 0x%X%s\n", static_cast<unsigned>(o.apiVersion),
         o.apiVersion == harness::HostOptions{}.apiVersion ? "" : " (--api-version)");
  tellFaults(o, out);
  writef(out, "host: loaded %s\n", path.c_str());
  Screen screen(out, dialogs.uses(), boxes, o.acknowledge, marked);
  const Start start = startPlugin(plugin, screen, out);
  screen.printNew();

  Status status = Status::Done;
  if (start.running()) {
    harness::afterStart(o);
    for (const std::uint16_t table : o.closedTables)
      writef(out, "host: table %u closed (--close-table): the plug-in cannot reach it from now on\n", table);
    for (std::size_t i = 0; i < o.commands.size(); ++i)
      if (!runCommand(o, i, std::move(scripts[i]), dialogs, screen, out)) status = Status::NotHandedOn;
  } else {
    status = start.verdict != 0 ? Status::Refused : Status::NotStarted;
    writef(out, "host: the plug-in is not started: no command is delivered\n");
  }
  detach(plugin, out);
  error.clear();
  if (!harness::flushRecords(folder, error))
    writef(out, "host: the last copies kept are not listed in the folder's mark, so not cleared later: %s\n",
           error.c_str());
  return withScriptFaults(status, screen.unusedKeys() + dialogs.unusedScripts(), err);
}

}  // namespace runner
