#include "standin/runner/runner.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "standin/harness/host_folder.h"
#include "host/host_values.h"
#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/message_text.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/json_text.h"
#include "standin/talmor/register_control.h"
#include "support/mazovia.h"

namespace runner {
namespace {

namespace fs = std::filesystem;
namespace td = talmor::dialogs;
using nlohmann::json;

#if defined(__MINGW_PRINTF_FORMAT)
#define MERDAL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define MERDAL_PRINTF_FORMAT printf
#endif

// fprintf, but the text reaches the stream in one write. The Windows build's
// fprintf hands the C library one character at a time, and Wine's C library
// writes out at every line end (on a console, at every character): a line, or
// a character, a system call and a redraw.
__attribute__((format(MERDAL_PRINTF_FORMAT, 2, 3))) void writef(std::FILE* to, const char* format, ...) {
  char buffer[1024];
  va_list values, again;
  va_start(values, format);
  va_copy(again, values);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, values);
  va_end(values);
  if (n >= static_cast<int>(sizeof buffer)) {
    std::string longer(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(longer.data(), longer.size() + 1, format, again);
    std::fwrite(longer.data(), 1, longer.size(), to);
  } else if (n > 0) {
    std::fwrite(buffer, 1, static_cast<std::size_t>(n), to);
  }
  va_end(again);
}

constexpr std::int32_t kCtrl1 = host::kCtrl1Event;
constexpr std::int16_t kOk = host::kClosedByOk;

bool parseCommand(const std::string& v, CommandSpec& c, std::string& error) {
  const auto colon = v.find(':');
  long long event = 0, reg = 0;
  if (colon == std::string::npos || !harness::parseNumber(v.substr(0, colon), event) ||
      !harness::parseNumber(v.substr(colon + 1), reg)) {
    error = "bad --command " + v + " (EVENT:REGISTER, such as 231:805)";
    return false;
  }
  if (!harness::fitsInt32(event)) {
    error = "bad --command " + v + ": the event must be a 32-bit number";
    return false;
  }
  if (reg < 0 || reg > 65535) {
    error = "bad --command " + v + ": the register must be 0..65535";
    return false;
  }
  c.event = static_cast<std::int32_t>(event);
  c.reg = static_cast<std::uint16_t>(reg);
  return true;
}

bool checkScript(const std::string& line, const std::string& where, std::string& error) {
  td::Script s;
  std::string why;
  if (talmor::parseScript(line, s, why)) return true;
  error = where + ": " + why;
  return false;
}

// ---- session files ----

// Carries a finished message out of the nested readers of a session.
struct SessionError {
  std::string message;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw SessionError{where + ": " + what}; }

void onlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys,
              const char* takes) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known |= key == k;
    if (!known) fail(where.empty() ? key : where + "." + key, std::string("unknown key (") + takes + ")");
  }
}

std::string text(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "must be a text, not " + v.dump());
  return v.get<std::string>();
}

bool flag(const json& v, const std::string& where) {
  if (!v.is_boolean()) fail(where, "must be true or false, not " + v.dump());
  return v.get<bool>();
}

long long whole(const json& v, const std::string& where, long long lo, long long hi, const char* range) {
  long long n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    n = u > static_cast<std::uint64_t>(hi) ? hi + 1 : static_cast<long long>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else {
    fail(where, std::string("must be a whole number ") + range + ", not " + v.dump());
  }
  if (n < lo || n > hi) fail(where, std::string("must be a whole number ") + range + ", not " + v.dump());
  return n;
}

// As --api-version takes it: a number, or a text of one ("0x70").
std::int32_t apiVersion(const json& v, const std::string& where) {
  constexpr const char* kForms = "a 32-bit number, or a text such as \"0x70\"";
  if (v.is_string()) {
    long long n = 0;
    if (!harness::parseNumber(v.get<std::string>(), n) || !harness::fitsInt32(n))
      fail(where, std::string("must be ") + kForms + ", not " + v.dump());
    return static_cast<std::int32_t>(n);
  }
  if (!v.is_number_integer()) fail(where, std::string("must be ") + kForms + ", not " + v.dump());
  return static_cast<std::int32_t>(
      whole(v, where, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "(32 bits)"));
}

// A key or value of merdal.ini: UTF-8 in the session, Mazovia in the file, on
// one line of it.
std::string iniText(const std::string& utf8, const std::string& where) {
  std::string mazovia;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t from = i;
    const int b = mazovia::fromCodePoint(mazovia::decodeUtf8(utf8, i));
    if (b < 0)
      fail(where, "\"" + utf8.substr(from, i - from) + "\" is not a character of the host's code page (Mazovia)");
    if (b == '\r' || b == '\n') fail(where, "a line break cannot be stored in merdal.ini");
    mazovia += static_cast<char>(b);
  }
  return mazovia;
}

void readCommand(const json& c, const std::string& where, Options& o) {
  if (!c.is_object()) fail(where, "must be an object with \"event\", \"register\" and \"dialogs\", not " + c.dump());
  onlyKeys(c, where, {"comment", "event", "register", "dialogs"},
           "a command takes \"event\", \"register\", \"dialogs\" and \"comment\"");
  CommandSpec spec;
  if (c.contains("comment")) text(c.at("comment"), where + ".comment");
  if (!c.contains("event")) fail(where, "\"event\" is missing (231 is Ctrl+1)");
  if (!c.contains("register")) fail(where, "\"register\" is missing (805 or 811)");
  spec.event = static_cast<std::int32_t>(whole(c.at("event"), where + ".event",
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "(32 bits)"));
  spec.reg = static_cast<std::uint16_t>(whole(c.at("register"), where + ".register", 0, 65535, "from 0 to 65535"));
  if (c.contains("dialogs")) {
    const json& dialogs = c.at("dialogs");
    if (!dialogs.is_array())
      fail(where + ".dialogs", "must be a list of dialog scripts (texts), not " + dialogs.dump());
    for (std::size_t k = 0; k < dialogs.size(); ++k) {
      const std::string at = where + ".dialogs[" + std::to_string(k) + "]";
      const std::string line = text(dialogs[k], at);
      std::string error;
      if (!checkScript(line, at, error)) throw SessionError{error};
      spec.dialogs.push_back(line);
    }
  }
  o.commands.push_back(std::move(spec));
}

void readSessionObject(const json& j, const fs::path& base, Options& o) {
  if (!j.is_object()) fail("the session", "must be a JSON object, not " + j.dump());
  onlyKeys(j, "", {"comment", "fixture", "acknowledge", "refuseDelivery", "apiVersion", "ini", "commands"},
           "a session takes \"fixture\", \"acknowledge\", \"refuseDelivery\", \"apiVersion\", \"ini\", "
           "\"commands\" and \"comment\"");
  for (const auto& [key, value] : j.items()) {
    if (key == "comment") {
      text(value, key);
    } else if (key == "fixture") {
      o.fixture = (base / text(value, key)).string();
    } else if (key == "acknowledge") {
      o.acknowledge = flag(value, key);
    } else if (key == "refuseDelivery") {
      o.refuseDelivery = flag(value, key);
    } else if (key == "apiVersion") {
      o.apiVersion = apiVersion(value, key);
    } else if (key == "ini") {
      if (!value.is_object()) fail(key, "must be an object of merdal.ini keys and their texts, not " + value.dump());
      for (const auto& [k, v] : value.items()) {
        if (k.empty() || k.find('=') != std::string::npos)
          fail("ini." + k, "a key of merdal.ini is not empty and holds no '='");
        o.ini.emplace_back(iniText(k, "ini." + k), iniText(text(v, "ini." + k), "ini." + k));
      }
    } else if (key == "commands") {
      if (!value.is_array()) fail(key, "must be a list of commands, not " + value.dump());
      for (std::size_t i = 0; i < value.size(); ++i) readCommand(value[i], "commands[" + std::to_string(i) + "]", o);
    }
  }
}

// ---- what the host shows ----

// How one dialog's script was used, kept by the runner's dialog driver.
struct ScriptUse {
  bool scripted = false;  // a script of the command was taken
  std::vector<td::Step> steps;
  std::size_t used = 0;  // steps run before the dialog closed
  bool hasList = false;
};

std::string stepText(const td::Step& s) {
  switch (s.kind) {
    case td::Step::Kind::Key: return s.eventKind == td::kKeyEvent ? s.text : s.text + "/" + std::to_string(s.eventKind);
    case td::Step::Kind::Type: {
      const std::string shown = td::escaped(s.text);
      return s.text.find('\'') == std::string::npos ? "'" + shown + "'" : "\"" + shown + "\"";
    }
    case td::Step::Kind::Erase: return "Backspace";
    case td::Step::Kind::Clear: return "~";
    case td::Step::Kind::Picture: return "@";
    case td::Step::Kind::Command: return "!" + std::to_string(s.event) + ":" + std::to_string(s.reg);
  }
  return {};
}

std::string joined(const std::vector<td::Step>& steps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < steps.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += stepText(steps[i]);
  }
  return out;
}

const char* dialogPurpose(unsigned id) {
  switch (id) {
    case 1003: return ": the export options";
    case 1002: return ": the documents to send";
    default: return "";
  }
}

// Everything the host showed since the last call, in the order shown.
class Screen {
 public:
  // `marked`: the host's folder is one of the runner's own, so a DOWODY.TXT
  // in it when the run begins is one a refused delivery left.
  Screen(std::FILE* out, const std::map<std::size_t, ScriptUse>& uses, bool acknowledge, bool marked)
      : out_(out), uses_(uses), acknowledgeLeft_(acknowledge), hostLeft_(marked) {}

  // Before each command: whether the host's folder holds a DOWODY.TXT.
  void leftFileBefore(bool left) { leftBefore_ = left; }

  // Keys of the scripts that no dialog used, since the run began.
  std::size_t unusedKeys() const { return unusedKeys_; }

  void printNew() {
    const auto& messages = talmor::messages();
    const auto& runs = talmor::dialogRuns();
    const auto& attempts = talmor::deliveryAttempts();
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    for (;;) {
      const std::uint64_t m = message_ < messages.size() ? messages[message_].seq : kNone;
      const std::uint64_t r = run_ < runs.size() ? runs[run_].seq : kNone;
      const std::uint64_t a = attempt_ < attempts.size() ? attempts[attempt_].seq : kNone;
      if (m == kNone && r == kNone && a == kNone) break;
      if (m < r && m < a) {
        print(messages[message_++]);
      } else if (r < a) {
        const auto use = uses_.find(run_);
        print(runs[run_], use != uses_.end() ? &use->second : nullptr);
        ++run_;
      } else {
        print(attempts[attempt_++]);
      }
    }
  }

 private:
  void print(const talmor::Message& m) {
    if (m.service == "RunBuiltinDialog" && m.flags == host::kInstallNoticeDialog) {
      writef(out_, "\n[the host's notice dialog %u: the plug-in's installation notice, %s]\n", m.flags,
             acknowledgeLeft_ ? "acknowledged, so it is not shown again"
                              : "not acknowledged, so it shows again at the next start");
      acknowledgeLeft_ = false;
    } else if (m.service == "RunBuiltinDialog") {
      writef(out_, "\n[the host's dialog %u]\n", m.flags);
    } else if (m.service == "ShowMessage" || m.service == "ShowMessageF" || m.service == "ShowError") {
      writef(out_, "\n[message box \"%s\", shown by the plug-in through %s]\n", talmor::toUtf8(m.caption).c_str(),
             m.service.c_str());
    } else {
      writef(out_, "\n[message box \"%s\", the host's own: %s failed]\n", talmor::toUtf8(m.caption).c_str(),
             m.service.c_str());
    }
    for (const std::string& line : talmor::renderMessage(m.text)) writef(out_, "  | %s\n", line.c_str());
  }

  void picture(const std::string& when, const std::string& picture) {
    writef(out_, "  picture %s:\n", when.c_str());
    std::istringstream lines(picture);
    for (std::string line; std::getline(lines, line);) writef(out_, "  %s\n", line.c_str());
  }

  // The keys from..to, then what the dialog's status line said of those it
  // refused. A refusal names its step by its number among the steps the
  // dialog took: command steps never reach it.
  void keys(const std::vector<td::Step>& steps, std::size_t from, std::size_t to,
            const std::vector<td::Refusal>& refused) {
    if (from >= to) return;
    writef(out_, "  the script's keys: %s\n", joined(steps, from, to).c_str());
    std::size_t taken = 0;
    for (std::size_t i = 0; i < to && i < steps.size(); ++i) {
      if (steps[i].kind == td::Step::Kind::Command) continue;
      for (const td::Refusal& x : refused)
        if (i >= from && x.step == taken) writef(out_, "  refused, the dialog's status line says: %s\n", x.why.c_str());
      ++taken;
    }
  }

  void print(const talmor::DialogRun& r, const ScriptUse* use) {
    writef(out_, "\n[dialog %u%s]\n", r.dialog, dialogPurpose(r.dialog));
    if (use != nullptr && use->hasList && !legendShown_) {
      writef(out_,
             "  In the list, \xC2\xAB stands before a document that is not marked, \xC2\xBB before a marked one.\n");
      legendShown_ = true;
    }
    // The script's keys, each run of them before the picture it leads to.
    const std::vector<td::Step> none;
    const std::vector<td::Step>& steps = use != nullptr ? use->steps : none;
    const std::size_t used = use != nullptr ? use->used : 0;
    std::size_t from = 0, shown = 0;
    for (std::size_t i = 0; i < used && i < steps.size(); ++i) {
      if (steps[i].kind != td::Step::Kind::Picture || shown + 1 >= r.pictures.size()) continue;
      keys(steps, from, i, r.refused);
      const char* when = from < i ? "after these keys" : i == 0 ? "as the dialog opened" : "again";
      picture(when, r.pictures[shown]);
      ++shown;
      from = i + 1;
    }
    keys(steps, from, used, r.refused);
    if (shown < r.pictures.size())
      picture(from < used ? "as the dialog closed, after these keys" : "as the dialog closed", r.pictures.back());
    if (!r.error.empty()) writef(out_, "  (the dialog failed: %s)\n", r.error.c_str());
    const auto code = static_cast<unsigned>(static_cast<std::uint16_t>(r.code));
    if (r.code == kOk)
      writef(out_, "  closed with 0x%04X: OK, accepted\n", code);
    else if (r.scriptRanOut)
      writef(out_, "  closed with 0x%04X: %s, as with Esc\n", code,
             use != nullptr && use->scripted ? "its script ended" : "no script was given for it");
    else
      writef(out_, "  closed with 0x%04X: cancelled\n", code);
    if (used < steps.size()) {
      writef(out_, "  not used, the dialog had closed: %s\n", joined(steps, used, steps.size()).c_str());
      unusedKeys_ += steps.size() - used;
    }
  }

  // A call of the host's delivery step: a delivered file as its receiver
  // reads it (through the format's reader, as a table of its fields in UTF-8,
  // with every fault the reader names), and kept in the outbox under a number
  // of its own; a file not taken with the reason, and whether it stayed.
  void print(const talmor::DeliveryAttempt& a) {
    using Outcome = talmor::DeliveryAttempt::Outcome;
    if (leftBefore_ && hostLeft_)
      writef(out_, "\nhost: the export wrote %s over the one a refused delivery had left in the host's folder\n",
             a.name.c_str());
    else if (leftBefore_)
      writef(out_,
             "\nhost: the export wrote %s over the file of that name that was in the folder when the run began "
             "(not one the host made)\n",
             a.name.c_str());
    leftBefore_ = false;
    if (a.outcome == Outcome::Taken) {
      talmor::Delivery& d = talmor::deliveries()[delivery_++];
      const dowody::Reading file = dowody::read(d.bytes);
      writef(out_,
             "\n[delivery: the host's delivery step took %s (kind %d), %zu bytes in Mazovia with CR LF; "
             "here as its reader sees it, in UTF-8]\n",
             d.name.c_str(), d.kind, d.bytes.size());
      for (const std::string& line : dowody::report(file, d.name)) writef(out_, "  %s\n", line.c_str());
      keep(d);
      return;
    }
    writef(out_, "\n[delivery: the host's delivery step did NOT take %s (kind %d): ", a.name.c_str(), a.kind);
    switch (a.outcome) {
      case Outcome::Refused: writef(out_, "refused, as --refuse-delivery asks]\n"); break;
      case Outcome::FileUnreadable: writef(out_, "the file cannot be read: %s]\n", a.reason.c_str()); break;
      case Outcome::OutboxFailed: writef(out_, "the outbox (outbox/) cannot take it: %s]\n", a.reason.c_str()); break;
      case Outcome::Taken: break;
    }
    hostLeft_ = talmor::entryKind(a.name) == talmor::EntryKind::File;
    if (hostLeft_)
      writef(out_, "  %s is left in the host's folder\n", a.name.c_str());
    else
      writef(out_, "  %s is not in the host's folder\n", a.name.c_str());
  }

  // A copy of the delivered file in the outbox under the next free number
  // (001-DOWODY.TXT, ...), made as a new file, never over anything that is
  // there; its name goes into the folder's mark, so that a later run clears
  // it, and so does the outbox's DOWODY.TXT the delivery placed. Then the
  // host's record lets go of its bytes, so a long run's memory does not grow
  // with every delivery.
  void keep(talmor::Delivery& d) {
    const fs::path outbox = talmor::config().outboxDirectory;
    constexpr unsigned kMostKept = 999999;
    std::string name;
    std::FILE* copy = nullptr;
    while (!copy && kept_ < kMostKept) {
      char number[24];
      std::snprintf(number, sizeof number, "%03u-", ++kept_);
      name = number + d.name;
      errno = 0;
      copy = talmor::createNewFile((outbox / name).string());
      if (!copy && errno != EEXIST) break;
    }
    bool written = false;
    std::string error;
    bool listed = true;
    if (copy) {
      written = std::fwrite(d.bytes.data(), 1, d.bytes.size(), copy) == d.bytes.size();
      listed = harness::recordMade(".", "outbox/" + name, copy, error);
      written = std::fclose(copy) == 0 && written;
    }
    listed = listed && harness::recordMade(".", "outbox/" + d.name, error);
    if (written)
      writef(out_, "  (kept as outbox/%s)\n", name.c_str());
    else
      writef(out_, "  (could not be kept as outbox/%s)\n", name.c_str());
    if (!listed) writef(out_, "  (not listed in the host's folder's mark, so not cleared later: %s)\n", error.c_str());
    std::string().swap(d.bytes);
  }

  std::FILE* out_;
  const std::map<std::size_t, ScriptUse>& uses_;
  bool acknowledgeLeft_;
  bool legendShown_ = false;
  bool leftBefore_ = false;
  bool hostLeft_;  // the DOWODY.TXT in the host's folder, if any, is one the host left
  std::size_t unusedKeys_ = 0;
  unsigned kept_ = 0;
  std::size_t message_ = 0, run_ = 0, attempt_ = 0, delivery_ = 0;
};

// The session's ini values, stored before the plug-in starts; false, said on
// `err`, when merdal.ini cannot be written.
bool storeIni(const Options& o, std::FILE* err) {
  for (const auto& [key, value] : o.ini) {
    std::string error;
    if (talmor::setProfileValue("merdal.ini", "merdal", key, value, &error)) continue;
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

// The stand-in host as the options set it up: its tables, the register data,
// the values of merdal.ini, the user's answers and the delivery step.
bool setUpHost(const Options& o, const std::string& fixture, std::FILE* err) {
  const talmor::Config config = o.config();
  talmor::reset(config);
  if (!fixture.empty()) {
    std::string error;
    if (!talmor::loadRegisters(fixture, error)) {
      writef(err, "merdal-host: %s\n", error.c_str());
      return false;
    }
  }
  if (!storeIni(o, err)) return false;
  if (o.acknowledge) talmor::builtinDialogAnswers().push_back(1);
  talmor::refuseDelivery(o.refuseDelivery);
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
Start startPlugin(harness::PluginModule& plugin, std::FILE* out) {
  Start s;
  char description[512] = {};
  static int context = 0;
  s.verdict = plugin.connect(&context, description);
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
  const bool exportRegister = c.reg == host::kRegister805 || c.reg == host::kRegister811;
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
  screen.leftFileBefore(talmor::entryKind("DOWODY.TXT") == talmor::EntryKind::File);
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
         talmor::entryKind("DOWODY.TXT") == talmor::EntryKind::File ? "; DOWODY.TXT is left in the folder" : "");
  dialogs.reportUnused(talmor::dialogRuns().size() - runsBefore, out);
  return handedOn;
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

std::string usage() {
  const std::string fixtureNote = "                         (without it: no register data)\n";
  const char* folderNote = "                         (default merdal-host-run, in the current folder). A\n"
                           "                         folder the runner makes carries its mark, the file\n"
                           "                         .merdal-host-folder; only a marked folder is cleared,\n"
                           "                         and of its outbox/ only the copies the mark lists,\n"
                           "                         each while it is the file made. A folder without it\n"
                           "                         that holds merdal.ini, DOWODY.TXT or any file in\n"
                           "                         outbox/ is refused unless --keep-state is given; a\n"
                           "                         folder named by a link, with a link at a name the\n"
                           "                         host uses, or whose parent does not exist, is\n"
                           "                         refused, and nothing is made or changed\n";
  return std::string("usage: merdal-host [options]\n"
                     "Loads the merdal plug-in into the stand-in host and runs the host's sequence:\n"
                     "connect, start, the register commands given, detach. Prints what the host's\n"
                     "user would see: messages, dialogs as character-cell pictures, delivered files.\n"
                     "\n"
                     "  --session FILE         a session file (JSON): fixture, commands, dialog scripts\n"
                     "  --command EVENT:REG    deliver a register command (231:805 is Ctrl+1), repeatable\n"
                     "  --dialog SCRIPT        a script for the next dialog of the last command given:\n"
                     "                         keys (F2..F8 F12 Esc Enter Tab INS Ctrl-INS F9 Up Down\n"
                     "                         PgUp PgDn Home End Backspace; KEY/N sends one as event\n"
                     "                         kind N), 'text' to type, ~ to clear the field, @ for a\n"
                     "                         picture, !EVENT:REG to deliver a register command from\n"
                     "                         inside the dialog\n"
                     "  --acknowledge          the user confirms the installation notice\n"
                     "  --keep-state           start from what the last run left in the host's folder;\n"
                     "                         without it merdal.ini, DOWODY.TXT and the outbox's\n"
                     "                         deliveries are cleared first (once every input is\n"
                     "                         checked), so a session gives the same output every\n"
                     "                         time; with it a folder the runner did not make is\n"
                     "                         used as it is\n") +
         harness::hostOptionsUsage(fixtureNote.c_str(), folderNote) +
         "  --help                 this text\n"
         "  --version              the version\n"
         "\n"
         "The keys are merdal-terminal's: F9 is Ctrl-INS, Tab the next field (as Enter),\n"
         "Backspace takes back the field's last character. The two date fields take\n"
         "the date text YYYYMMDD only, and OK is refused while one is neither empty nor\n"
         "a date; a character the code page lacks and typing past a field's length are\n"
         "refused too. A refused step is shown with what the dialog's status line says\n"
         "(exit status 6). A dialog whose script runs out closes as with Esc; keys after\n"
         "the one that closed a dialog, and a script no dialog took, are reported as not\n"
         "used (exit status 6). The session's \"ini\" texts are stored in merdal.ini in\n"
         "Mazovia.\n"
         "\n"
         "Every call of the host's delivery step is shown where it came: a file taken is\n"
         "shown as its reader sees it and kept as outbox/001-DOWODY.TXT, 002-..., one\n"
         "number for each delivery (outbox/DOWODY.TXT is the last); a file not taken is\n"
         "shown with the reason, and whether it is left in the host's folder.\n"
         "\n"
         "Exit status:\n"
         "  0  the plug-in started and every command ran and was handed on\n"
         "  1  the host's folder, the register file or the plug-in could not be used\n"
         "  2  bad options, session file or dialog script, or a host's folder refused:\n"
         "     nothing ran\n"
         "  3  the plug-in refused the host (PluginConnect answered -1): no command ran\n"
         "  4  the plug-in accepted the host but did not start: no command ran\n"
         "  5  a command did not reach the host's own handler\n"
         "  6  a dialog refused a step of its script (a date field's text that is not a\n"
         "     date at OK, a character the code page lacks, typing past a field's length),\n"
         "     or a step of the scripts was not used by any dialog\n";
}

bool parseArguments(int argc, const char* const* argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const harness::Taken taken = harness::takeHostOption(argc, argv, i, o, error);
    if (taken == harness::Taken::Error) return false;
    if (taken == harness::Taken::Yes) continue;
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--acknowledge") {
      o.acknowledge = true;
    } else if (a == "--keep-state") {
      o.keepState = true;
    } else if ((a == "--session" || a == "--command" || a == "--dialog") && !hasValue) {
      error = a + " needs a value";
      return false;
    } else if (a == "--session") {
      if (!readSession(argv[++i], o, error)) return false;
    } else if (a == "--command") {
      CommandSpec c;
      if (!parseCommand(argv[++i], c, error)) return false;
      o.commands.push_back(c);
    } else if (a == "--dialog") {
      if (o.commands.empty()) {
        error = "--dialog belongs to a --command given before it";
        return false;
      }
      const std::string line = argv[++i];
      if (!checkScript(line, "--dialog \"" + line + "\"", error)) return false;
      o.commands.back().dialogs.push_back(line);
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
    error = "cannot read the session file " + path;
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string textOfFile = bytes.str();
  json j;
  try {
    j = json::parse(textOfFile);
  } catch (const json::parse_error& e) {
    error = path + ": " + talmor::json_text::parseError(textOfFile, e.byte);
    return false;
  }
  Options read = o;  // nothing changes unless the whole session is good
  try {
    readSessionObject(j, fs::absolute(path).parent_path(), read);
  } catch (const SessionError& e) {
    error = path + ": " + e.message;
    return false;
  }
  o = std::move(read);
  return true;
}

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

  writef(out, "host: TALMOR ready, interface version 0x%X\n", static_cast<unsigned>(o.apiVersion));
  writef(out, "host: loaded %s\n", path.c_str());
  Screen screen(out, dialogs.uses(), o.acknowledge, marked);
  const Start start = startPlugin(plugin, out);
  screen.printNew();

  Status status = Status::Done;
  if (start.running()) {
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
