// merdal-host in-process: the messages for bad session files, options and
// register files, what the output says about each dialog, command and
// delivery, the exit status, runs that start afresh in the host's folder, and
// the folders it makes, clears and refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "standin/harness/host_folder.h"
#include "standin/talmor/tests/make_link.h"
#include "host/host_values.h"
#include "standin/harness/scenario.h"
#include "standin/runner/runner.h"
#include "standin/talmor/control.h"
#include "support/messages.h"

namespace {

namespace fs = std::filesystem;

// One register 805 with two documents, every field the list shows.
const char* const kRegister = R"({ "registers": [ { "number": 805, "documents": [
  { "dNumber": "PA 1/2016", "contractorName": "Firma Jeden", "issueDate": "20160412", "grossValue": 12.3,
    "documentKey": 1, "secondKey": 1, "items": [ { "itemName": "Kawa", "quantity": 1, "price": 10, "vatCode": 1 } ] },
  { "dNumber": "PA 2/2016", "contractorName": "Firma Dwa", "issueDate": "20160413", "grossValue": 24.6,
    "documentKey": 2, "secondKey": 1, "items": [ { "itemName": "Herbata", "quantity": 2, "price": 10, "vatCode": 1 } ] }
] } ] })";

class Runner : public harness::Scenario {
 protected:
  static void write(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // The options' error, empty when they are good.
  static std::string parseError(std::vector<std::string> args, runner::Options* parsed = nullptr) {
    std::vector<const char*> argv{"merdal-host"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    runner::Options o;
    std::string error;
    const bool ok = runner::parseArguments(static_cast<int>(argv.size()), argv.data(), o, error);
    EXPECT_EQ(ok, error.empty());
    if (parsed) *parsed = o;
    return error;
  }

  struct Run {
    runner::Status status = runner::Status::BadInput;
    std::string out, err;
  };

  // The runner on these options, in the host's folder "host" (or, without
  // `inHost`, the one the options name), with the register above unless the
  // options name another.
  Run run(std::vector<std::string> args, bool inHost = true) {
    write("register.json", kRegister);
    if (inHost) args.insert(args.begin(), {"--dir", "host"});
    args.insert(args.begin(), {"--fixture", "register.json"});
    runner::Options o;
    EXPECT_EQ(parseError(args, &o), "");
    Run r;
    std::FILE* out = std::fopen("out.txt", "w+b");
    std::FILE* err = std::fopen("err.txt", "w+b");
    r.status = runner::run(o, out, err);
    r.out = readBack(out);
    r.err = readBack(err);
    return r;
  }

  // The lines of an output without pictures, message texts and blank lines.
  static std::vector<std::string> withoutPictures(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.rfind("  +", 0) != 0 && line.rfind("  |", 0) != 0) lines.push_back(line);
    return lines;
  }

  static bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

  // Every file under `folder` (a path relative to it, with '/') and its bytes;
  // a link as "-> TARGET".
  static std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = fs::relative(it->path(), folder).generic_string();
      if (it->is_symlink())
        found[name] = "-> " + fs::read_symlink(it->path()).generic_string();
      else if (it->is_regular_file())
        found[name] = read(it->path());
    }
    return found;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The lines of `lines` from the first that starts with `from` to the first
  // after it that starts with `to`, each cut to its first `width` bytes.
  static std::vector<std::string> span(const std::vector<std::string>& lines, const std::string& from,
                                       const std::string& to, std::size_t width = 200) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (out.empty() && line.rfind(from, 0) != 0) continue;
      out.push_back(line.substr(0, width));
      if (out.size() > 1 && line.rfind(to, 0) == 0) break;
    }
    return out;
  }

 private:
  static std::string readBack(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    return text;
  }
};

TEST_F(Runner, BadSessionFilesSayWhatIsWrongAndWhere) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"commands": [{"event": 231, "register": 805}, {"event": 231, "register": 805, "dialog": ["F12"]}]})",
       R"(commands[1].dialog: unknown key (a command takes "event", "register", "dialogs" and "comment"))"},
      {R"({"fixtures": "register.json"})",
       R"(fixtures: unknown key (a session takes "fixture", "acknowledge", "refuseDelivery", "apiVersion", )"
       R"("closeTables", "fail", "boxAnswers", "ini", "commands" and "comment"))"},
      {R"({"closeTables": 45})", "closeTables: must be a list of table numbers (44 or 45), not 45"},
      {R"({"closeTables": [45, 46]})", "closeTables[1]: must be 44 or 45, not 46"},
      {R"({"closeTables": ["45"]})", R"(closeTables[0]: must be 44 or 45, not "45")"},
      {R"({"fail": ["HostRealloc@0"]})",
       R"(fail[0]: "HostRealloc@0": the call's number after @ is a whole number from 1 to 1000000000)"},
      {R"({"fail": ["ShowMessage"]})",
       R"(fail[0]: "ShowMessage": names no service that can fail (GetTableDescriptor, HostRealloc or FileOpen, )"
       R"(then @N for the N-th call))"},
      {R"({"fail": [3]})", "fail[0]: must be a text, not 3"},
      {R"({"boxAnswers": ["Ignore", "Later"]})", R"(boxAnswers[1]: must be "Abort", "Retry" or "Ignore", not "Later")"},
      {"{\n  \"commands\": [\n    {\"event\": 231, \"register\": 805,}\n  ]\n}",
       R"(line 3, column 36: not valid JSON: unexpected '}' (after: ...": 231, "register": 805,))"},
      {R"({"commands": [)",
       "line 1, column 15: not valid JSON: the text ends before the JSON does (a missing closing bracket or quote?)"},
      {"{\"acknowledge\": tru\xC5\x82}",
       "line 1, column 17: not valid JSON: unexpected tru\xC5\x82 (after: {\"acknowledge\":)"},
      {R"({"commands": [{"event": "231", "register": 805}]})",
       R"(commands[0].event: must be a whole number (32 bits), not "231")"},
      {R"({"commands": [{"event": 4294967527, "register": 805}]})",
       "commands[0].event: must be a whole number (32 bits), not 4294967527"},
      {R"({"commands": [{"event": 231, "register": 70000}]})",
       "commands[0].register: must be a whole number from 0 to 65535, not 70000"},
      {R"({"commands": [{"event": 231}]})", R"(commands[0]: "register" is missing (805 or 811))"},
      {R"({"commands": [{"event": 231, "register": 805, "dialogs": "F12"}]})",
       R"(commands[0].dialogs: must be a list of dialog scripts (texts), not "F12")"},
      {R"({"commands": [{"event": 231, "register": 805, "dialogs": ["F12", "F2 F13"]}]})",
       "commands[0].dialogs[1]: unknown key F13"},
      {R"({"commands": {"event": 231}})", R"(commands: must be a list of commands, not {"event":231})"},
      {R"({"apiVersion": "seventy"})",
       R"(apiVersion: must be a 32-bit number, or a text such as "0x70", not "seventy")"},
      {R"({"apiVersion": 112.5})", R"(apiVersion: must be a 32-bit number, or a text such as "0x70", not 112.5)"},
      {R"({"acknowledge": "yes"})", R"(acknowledge: must be true or false, not "yes")"},
      {R"({"ini": {"Opcje": 5}})", "ini.Opcje: must be a text, not 5"},
      {"{\"ini\": {\"Opcje\": \"Zak\u0142ad \u03A9\"}}",
       "ini.Opcje: \"\xCE\xA9\" is not a character of the host's code page (Mazovia)"},
      {R"({"ini": {"Opcje": "a\nb"}})", "ini.Opcje: a line break cannot be stored in merdal.ini"},
      {R"({"ini": {"Op=cje": "a"}})", "ini.Op=cje: a key of merdal.ini is not empty and holds no '='"},
      {R"([1])", "the session: must be a JSON object, not [1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    write("session.json", c.json);
    EXPECT_EQ(parseError({"--session", "session.json"}), std::string("session.json: ") + c.message);
  }
}

TEST_F(Runner, ApiVersionTakesTheFormsOfTheOption) {
  runner::Options o;
  write("session.json", R"({"apiVersion": "0x71"})");
  ASSERT_EQ(parseError({"--session", "session.json"}, &o), "");
  EXPECT_EQ(o.apiVersion, 0x71);
  write("session.json", R"({"apiVersion": 112})");
  ASSERT_EQ(parseError({"--session", "session.json"}, &o), "");
  EXPECT_EQ(o.apiVersion, 112);
  ASSERT_EQ(parseError({"--api-version", "0x72"}, &o), "");
  EXPECT_EQ(o.apiVersion, 0x72);
}

TEST_F(Runner, BadOptionsAreRefusedRatherThanWrapped) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--command", "4294967527:805"}, "bad --command 4294967527:805: the event must be a 32-bit number"},
      {{"--command", "231:65536"}, "bad --command 231:65536: the register must be 0..65535"},
      {{"--command", "231:-1"}, "bad --command 231:-1: the register must be 0..65535"},
      {{"--command", "231"}, "bad --command 231 (EVENT:REGISTER, such as 231:805)"},
      {{"--api-version", "0x100000000"}, "bad value for --api-version: 0x100000000"},
      {{"--command", "231:805", "--dialog", "F12 'ZAKL"},
       "--dialog \"F12 'ZAKL\": a text without its closing quote: 'ZAKL"},
      {{"--command", "231:805", "--dialog", "F1"}, "--dialog \"F1\": unknown key F1"},
      {{"--dialog", "F12"}, "--dialog belongs to a --command given before it"},
      {{"--session", "none.json"}, "cannot read the session file none.json"},
      {{"--fail", "HostRealloc@x"},
       "bad value for --fail: HostRealloc@x (the call's number after @ is a whole number from 1 to 1000000000)"},
      {{"--fail", "hostrealloc"},
       "bad value for --fail: hostrealloc (names no service that can fail (GetTableDescriptor, HostRealloc or "
       "FileOpen, then @N for the N-th call))"},
      {{"--close-table", "46"}, "bad value for --close-table: 46 (the table is 44 or 45)"},
      {{"--box-answer", "Cancel"}, "bad value for --box-answer: Cancel (Abort, Retry or Ignore)"},
      {{"--box-answer"}, "--box-answer needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(parseError(c.args), c.message);
  }
  // The terminal's keys are script keys: F9 stands for Ctrl-INS, Tab for
  // Enter, Backspace takes back a character.
  EXPECT_EQ(parseError({"--command", "231:805", "--dialog", "F4 'AB' Backspace Tab F9 F12"}), "");
}

TEST_F(Runner, BadRegisterFilesStopTheRunNamingThePlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"registers": [{"number": 805, "documents": [{"dNumber": "PA 1/2016", "issueDate": "2016-04-12"}]}]})",
       R"(register 805, document 0 "PA 1/2016", field issueDate: "2016-04-12" is not a date: give YYYYMMDD )"
       R"((20160412), "" for none, or {"hex": ...} for malformed bytes)"},
      {R"({"registers": [{"number": 811, "documents": [{"vNumber": "FV 1", "issueDate": "20160230"}]}]})",
       R"(register 811, document 0 "FV 1", field issueDate: "20160230" is not a date: give YYYYMMDD )"
       R"((20160412), "" for none, or {"hex": ...} for malformed bytes)"},
      {"{\"registers\": [\n  {\"number\": 805 \"documents\": []}\n]}",
       R"(line 2, column 18: not valid JSON: unexpected text "documents" (after: {"number": 805))"},
      {R"({"registers": [{"number": 805, "documents": [{"dNumber": "PA 1", "items": [{"name": "Kawa"}]}]}]})",
       R"(register 805, document 0 "PA 1", item 0: unknown field "name")"},
      {R"({"registers": [{"number": 805, "documents": [{"dNumber": "PA 1", "grossValue": "12.30"}]}]})",
       R"(register 805, document 0 "PA 1", field grossValue: expected a number, "nan", "inf", "-inf" or )"
       R"({"stored": ...}, got "12.30")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    write("bad.json", c.json);
    const Run r = run({"--fixture", "bad.json", "--command", "231:805"});
    EXPECT_EQ(r.status, runner::Status::CannotRun);
    EXPECT_EQ(r.err, "merdal-host: fixture file " + fs::absolute("bad.json").string() + ": " + c.message + "\n");
  }
  // Empty dates and whole ones are taken.
  write("good.json",
        R"({"registers": [{"number": 805, "documents": [{"issueDate": ""}, {"issueDate": "20160229"}]}]})");
  EXPECT_EQ(run({"--fixture", "good.json"}).status, runner::Status::Done);
}

TEST_F(Runner, TheOutputTellsEachDialogsKeysAndPictures) {
  const Run r = run({"--acknowledge", "--command", "231:805", "--dialog", "@ F7 'ZAKL' @ F12 INS", "--dialog", "Esc",
                     "--dialog", "F12", "--command", "232:805"});
  // A key after the one that closed its dialog, and a script no dialog took,
  // did nothing of what the session asks: an error of the script.
  EXPECT_EQ(r.status, runner::Status::StepRefused) << r.err;
  EXPECT_EQ(r.err, "merdal-host: 2 steps of the scripts were not used by any dialog (\"not used\" above)\n");
  const std::vector<std::string> lines = withoutPictures(r.out);
  const auto from = std::find(lines.begin(), lines.end(),
                              "== command 1 of 2: Ctrl+1 (event 231) in register 805: send documents in a file");
  ASSERT_NE(from, lines.end()) << r.out;
  const std::vector<std::string> expected = {
      "== command 1 of 2: Ctrl+1 (event 231) in register 805: send documents in a file",
      "[dialog 1003: the export options]",
      "  picture as the dialog opened:",
      "  the script's keys: F7 'ZAKL'",
      "  picture after these keys:",
      "  the script's keys: F12",
      "  picture as the dialog closed, after these keys:",
      "  closed with 0x5001: OK, accepted",
      "  not used, the dialog had closed: INS",
      "[dialog 1002: the documents to send]",
      "  In the list, \xC2\xAB stands before a document that is not marked, \xC2\xBB before a marked one.",
      "  the script's keys: Esc",
      "  picture as the dialog closed, after these keys:",
      "  closed with 0x0000: cancelled",
      "host: the command reached the host's own handler (result 0)",
      "host: 1 dialog script of this command was not used (it opened 2 dialogs):",
      "  F12",
      "== command 2 of 2: event 232 in register 805, a register command the plug-in hands on",
      "host: the command reached the host's own handler (result 0)",
      "host: PluginConnect(null) -> 0 (detached)",
      "host: unloaded",
  };
  EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected) << r.out;
  EXPECT_TRUE(has(r.out, "\n[the host's notice dialog " + std::to_string(host::kInstallNoticeDialog) +
                             ": the plug-in's installation notice, acknowledged, so it is not shown again]\n"))
      << r.out;
  // The picture after the typing shows it; the one as the dialog opened does not.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  picture as the dialog opened:"), 1);
  const std::size_t opened = r.out.find("picture as the dialog opened:");
  const std::size_t typed = r.out.find("picture after these keys:");
  ASSERT_LT(opened, typed);
  EXPECT_EQ(r.out.find("ZAKL____", opened), r.out.find("ZAKL____", typed));

  // Either alone makes the run an error of the script; every step used does not.
  struct Case {
    std::vector<std::string> args;
    runner::Status status;
  };
  const Case cases[] = {
      {{"--command", "231:805", "--dialog", "Esc F12"}, runner::Status::StepRefused},
      {{"--command", "231:805", "--dialog", "Esc", "--dialog", ""}, runner::Status::StepRefused},
      {{"--command", "232:805", "--dialog", "Esc"}, runner::Status::StepRefused},
      {{"--command", "231:805", "--dialog", "Esc"}, runner::Status::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--acknowledge");
    const Run one = run(args);
    EXPECT_EQ(one.status, c.status) << one.err;
    EXPECT_EQ(has(one.err, "not used by any dialog"), c.status != runner::Status::Done) << one.err;
  }
}

// What a dialog refuses is shown under the keys it came from, as its status
// line says it, and makes the run an error of the script (exit status 6);
// the echo shows a typed tab or line break escaped, and Tab by its name.
TEST_F(Runner, RefusedStepsAreShownAndMakeTheRunAnErrorOfTheScript) {
  const Run r = run({"--acknowledge", "--command", "231:805", "--dialog",
                     "F2 '2016-03-01' F3 '2016' Tab 'Fir\tma\n' F7 'ZAKLAD' F12 ~ F12", "--dialog", "INS F12"});
  EXPECT_EQ(r.status, runner::Status::StepRefused) << r.out;
  EXPECT_EQ(r.err, "merdal-host: the dialogs refused 4 steps of the scripts (\"refused\" above)\n");
  const std::vector<std::string> lines = withoutPictures(r.out);
  const auto from = std::find(lines.begin(), lines.end(), "[dialog 1003: the export options]");
  ASSERT_NE(from, lines.end()) << r.out;
  const std::string says = "  refused, the dialog's status line says: ";
  const std::vector<std::string> expected = {
      "[dialog 1003: the export options]",
      "  the script's keys: F2 '2016-03-01' F3 '2016' Tab 'Fir\\tma\\n' F7 'ZAKLAD' F12 ~ F12",
      says + "typing into \"F2 Okres od\": '-', '-' cannot make a date (YYYYMMDD)",
      says + "typing into \"F4 nazwie  kontr.\": '\\t', '\\n' a control character, not typed",
      says + "typing into \"F7 Skr\xC3\xB3t Twojej firmy:\": 'D' past the field's 5 characters",
      says + "OK refused: \"F3 do\" holds '2016', not a date (YYYYMMDD, or empty)",
      "  picture as the dialog closed, after these keys:",
      "  closed with 0x5001: OK, accepted",
  };
  ASSERT_GE(lines.end() - from, static_cast<std::ptrdiff_t>(expected.size())) << r.out;
  EXPECT_EQ(std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(expected.size())), expected) << r.out;
  // The refused OK selected F3's field, which ~ cleared: the range is open
  // at its end, and the export went on.
  EXPECT_TRUE(has(r.out, "| F2 Okres od 20160301_____   F3 do  _____________  |")) << r.out;
  EXPECT_TRUE(has(r.out, "| F4 nazwie  kontr.    Firma______________________  |")) << r.out;
  EXPECT_TRUE(has(r.out, "[delivery: the host's delivery step took DOWODY.TXT")) << r.out;

  // A refusal stands under its own keys, however many command steps, which
  // the dialog never takes, come before it.
  const Run nested = run({"--command", "231:805", "--dialog", "F2 !232:805 @ 'abc' F12", "--dialog", "Esc"});
  EXPECT_EQ(nested.status, runner::Status::StepRefused) << nested.out;
  const std::vector<std::string> shown = withoutPictures(nested.out);
  const auto at = std::find(shown.begin(), shown.end(), "[dialog 1003: the export options]");
  const std::vector<std::string> under = {
      "[dialog 1003: the export options]",
      "  the script's keys: F2 !232:805",
      "  picture after these keys:",
      "  the script's keys: 'abc' F12",
      says + "typing into \"F2 Okres od\": 'abc' cannot make a date (YYYYMMDD)",
      "  picture as the dialog closed, after these keys:",
      "  closed with 0x5001: OK, accepted",
  };
  ASSERT_GE(shown.end() - at, static_cast<std::ptrdiff_t>(under.size())) << nested.out;
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(under.size())), under) << nested.out;
}

// The session's "ini" texts are UTF-8, as every text of a session: they are
// stored in Mazovia and the dialog shows them so.
TEST_F(Runner, TheSessionsIniTextsReachTheDialogInMazovia) {
  write("register.json", kRegister);
  write("session.json", R"({"fixture": "register.json", "acknowledge": true,
    "ini": {"Opcje": "\"\",\"\",\"Zak\u0142ad \u017b\u00f3\u0142w\",\"\",\"\",\"ZAKL\",\"01\""},
    "commands": [{"event": 231, "register": 805, "dialogs": ["@ Esc"]}]})");
  runner::Options o;
  ASSERT_EQ(parseError({"--session", "session.json", "--dir", "host"}, &o), "");
  std::FILE* out = std::fopen("out.txt", "w+b");
  EXPECT_EQ(runner::run(o, out, stderr), runner::Status::Done);
  std::fclose(out);
  std::ifstream in("out.txt", std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(shown, "| F4 nazwie  kontr.    Zak\xC5\x82"
                         "ad \xC5\xBB\xC3\xB3\xC5\x82w________________  |"))
      << shown;
  std::ifstream ini("host/merdal.ini", std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("\"Zak\x92"
                        "ad \xA1\xA2\x92w\""),
            std::string::npos)
      << "Mazovia in the file";
}

TEST_F(Runner, ExitStatusSaysWhetherThePluginStartedAndTheCommandsRan) {
  const Run done = run({"--acknowledge", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"});
  EXPECT_EQ(done.status, runner::Status::Done) << done.out;
  EXPECT_TRUE(has(done.out, "[delivery: the host's delivery step took DOWODY.TXT (kind 11), "));

  const Run refused = run({"--api-version", "0x71", "--command", "231:805"});
  EXPECT_EQ(refused.status, runner::Status::Refused);
  EXPECT_TRUE(has(refused.out, "host: PluginConnect -> -1 (it refuses this host)")) << refused.out;
  EXPECT_TRUE(has(refused.out, "STOP!!!")) << refused.out;
  EXPECT_TRUE(has(refused.out, "host: the plug-in is not started: no command is delivered")) << refused.out;
  EXPECT_FALSE(has(refused.out, "== command")) << refused.out;
}

TEST_F(Runner, EachRunStartsFromAFreshHostFolderUnlessToldToKeepIt) {
  // What a run leaves, and what the host's folder holds besides.
  write("host/other.txt", "kept");
  const std::vector<std::string> firstRun = {"--refuse-delivery", "--command", "231:805", "--dialog",
                                             "F7 'ZAKL' F12",     "--dialog",  "INS F12"};
  const Run first = run(firstRun);
  ASSERT_EQ(first.status, runner::Status::Done) << first.err;
  ASSERT_TRUE(fs::exists("host/merdal.ini"));
  ASSERT_TRUE(fs::exists("host/DOWODY.TXT")) << "a refused delivery leaves the file";
  write("host/outbox/EARLIER.TXT", "the user's, not the host's");

  const Run again = run(firstRun);
  EXPECT_EQ(again.out, first.out) << "the same session, the same output";

  const std::vector<std::string> look = {"--command", "231:805", "--dialog", "@ Esc"};
  const Run fresh = run(look);
  EXPECT_TRUE(has(fresh.out, "host: a fresh host's folder: merdal.ini, DOWODY.TXT and the outbox's deliveries cleared"))
      << fresh.out;
  EXPECT_FALSE(has(fresh.out, "ZAKL")) << "the options of the earlier run are gone";
  EXPECT_FALSE(fs::exists("host/DOWODY.TXT"));
  EXPECT_TRUE(fs::exists("host/other.txt")) << "only what the host keeps is cleared";
  EXPECT_EQ(read("host/outbox/EARLIER.TXT"), "the user's, not the host's") << "only the copies the runner made";

  run(firstRun);
  std::vector<std::string> keep = look;
  keep.insert(keep.begin(), "--keep-state");
  const Run kept = run(keep);
  EXPECT_TRUE(has(kept.out, "host: the host's folder as the last run left it (--keep-state)")) << kept.out;
  EXPECT_TRUE(has(kept.out, "ZAKL____")) << kept.out;
  EXPECT_TRUE(fs::exists("host/DOWODY.TXT"));
}

TEST_F(Runner, TheHostReportsAFileItCannotCreate) {
  // A folder where the export file would go, empty or not: FileOpen fails
  // as a host's does, and the folder stays as it was.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "an empty folder" : "a folder with a file");
    fs::remove_all("host/DOWODY.TXT");
    fs::create_directories("host/DOWODY.TXT");
    if (!empty) write("host/DOWODY.TXT/inside.txt", "");
    const Run r = run({"--acknowledge", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"});
    EXPECT_EQ(r.status, runner::Status::Done) << r.err;
    const std::string report = "\n[message box \"B\xC5\x82\xC4\x85"
                               "d\", the host's own: FileOpen failed]\n"
                               "  | Nie mo\xC5\xBCna utworzy\xC4\x87 pliku DOWODY.TXT\n  | To jest folder\n";
    const std::size_t at = r.out.find(report);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[message box", at + report.size()), std::string::npos)
        << "the plug-in adds nothing of its own";
    EXPECT_FALSE(has(r.out, "[delivery"));
    EXPECT_TRUE(fs::is_directory("host/DOWODY.TXT"));
    EXPECT_EQ(fs::is_empty("host/DOWODY.TXT"), empty);
  }
  fs::remove_all("host/DOWODY.TXT");
}

// A merdal.ini the host cannot write (a folder of that name): ProfileAccess
// says so by its status, and the plug-in goes on without remembering: the
// export runs with the options accepted, the notice and the options are not
// kept for the next start. The session's own ini values cannot be stored:
// the run stops before it starts.
TEST_F(Runner, AnIniFileTheHostCannotWriteIsNotRemembered) {
  fs::create_directories("host/merdal.ini");
  const Run first = run({"--acknowledge", "--command", "231:805", "--dialog", "F7 'ZAKL' F12", "--dialog", "INS F12"});
  EXPECT_EQ(first.status, runner::Status::Done) << first.err;
  EXPECT_TRUE(has(first.out, "[delivery: the host's delivery step took DOWODY.TXT")) << first.out;
  EXPECT_TRUE(has(first.out, "\xE2\x94\x82ZAKL\xE2\x94\x82")) << "the line takes the firm accepted: " << first.out;
  EXPECT_TRUE(has(first.out, "  | Dokument zosta\xC5\x82 zapisany\n")) << first.out;
  EXPECT_FALSE(has(first.out, "[message box \"B\xC5\x82\xC4\x85"
                              "d\""))
      << "no error shown: " << first.out;

  const Run next = run({"--keep-state", "--command", "231:805", "--dialog", "@ Esc"});
  EXPECT_TRUE(has(next.out, "[the host's notice dialog 1668")) << "the notice again: " << next.out;
  EXPECT_FALSE(has(next.out, "ZAKL")) << "the options not remembered: " << next.out;
  EXPECT_TRUE(fs::is_directory("host/merdal.ini"));

  write("session.json", R"({"ini": {"Opcje": "\"\",\"\",\"\",\"\",\"\",\"ZAKL\",\"01\""}})");
  const Run ini = run({"--session", "session.json", "--command", "231:805"});
  EXPECT_EQ(ini.status, runner::Status::CannotRun);
  EXPECT_EQ(ini.err,
            "merdal-host: cannot store the session's ini value Opcje: host/merdal.ini is a folder, not a file\n");
  EXPECT_FALSE(has(ini.out, "== command")) << ini.out;
  fs::remove_all("host/merdal.ini");
}

TEST_F(Runner, AFolderNotTheRunnersOwnIsNeverClearedAndRefusedWhenItHoldsTheHostsFiles) {
  struct Case {
    std::vector<std::string> files;  // what the user's folder holds, besides other.txt
    const char* named;               // as the refusal names them
  };
  const Case cases[] = {
      {{"merdal.ini"}, "merdal.ini"},
      {{"DOWODY.TXT"}, "DOWODY.TXT"},
      {{"outbox/SENT.TXT"}, "outbox/SENT.TXT"},
      {{"outbox/DOWODY.TXT"}, "outbox/DOWODY.TXT"},
      {{"merdal.ini", "DOWODY.TXT", "outbox/SENT.TXT"}, "merdal.ini, DOWODY.TXT, outbox/SENT.TXT"},
  };
  const std::vector<std::string> session = {"--acknowledge", "--command", "231:805", "--dialog",
                                            "F7 'ZAKL' F12", "--dialog",  "INS F12"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    fs::remove_all("user");
    write("user/other.txt", "the user's");
    for (const std::string& f : c.files) write("user/" + f, "the user's " + f);
    std::vector<std::string> args = session;
    args.insert(args.begin(), {"--dir", "user"});
    const Run refused = run(args, false);
    EXPECT_EQ(refused.status, runner::Status::BadInput);
    // Short, one line, the folder named as the system found it.
    EXPECT_EQ(refused.err, "merdal-host: " + (fs::weakly_canonical(fs::current_path()) / "user").string() + " holds " +
                               c.named +
                               ", not made by merdal-host (no .merdal-host-folder in it): name a new folder with "
                               "--dir, or give --keep-state to use it as it is, clearing nothing (nothing was "
                               "changed)\n");
    EXPECT_EQ(refused.out, "") << "nothing ran";
    EXPECT_FALSE(fs::exists("user/" + std::string(harness::kFolderMark)));
    for (const std::string& f : c.files) EXPECT_EQ(read("user/" + f), "the user's " + f);

    // Given --keep-state, the user's files are worked with, none cleared.
    args.insert(args.begin(), "--keep-state");
    const Run kept = run(args, false);
    EXPECT_EQ(kept.status, runner::Status::Done) << kept.err;
    EXPECT_TRUE(has(kept.out, "[delivery: the host's delivery step took DOWODY.TXT")) << kept.out;
    EXPECT_EQ(read("user/other.txt"), "the user's");
    EXPECT_FALSE(has(kept.out, "a refused delivery had left")) << "the file was the user's: " << kept.out;
    for (const std::string& f : c.files) {
      if (f == "outbox/SENT.TXT") {
        EXPECT_EQ(read("user/" + f), "the user's " + f);
      }
      if (f == "DOWODY.TXT") {
        EXPECT_TRUE(has(kept.out, "host: the export wrote DOWODY.TXT over the file of that name that was in the "
                                  "folder when the run began (not one the host made)"))
            << kept.out;
      }
    }
    EXPECT_FALSE(fs::exists("user/" + std::string(harness::kFolderMark)));
  }

  // A folder holding none of them is used, and marked as the runner's own.
  fs::remove_all("user");
  write("user/other.txt", "the user's");
  std::vector<std::string> args = session;
  args.insert(args.begin(), {"--dir", "user"});
  ASSERT_EQ(run(args, false).status, runner::Status::Done);
  EXPECT_TRUE(fs::exists("user/" + std::string(harness::kFolderMark)));
  EXPECT_EQ(run(args, false).status, runner::Status::Done) << "the second run clears what the first made";
  EXPECT_EQ(read("user/other.txt"), "the user's");

#if !defined(_WIN32)
  // An outbox that is a link: refused, the link and what it leads to as they were.
  fs::remove_all("user/outbox");
  write("elsewhere/SENT.TXT", "the user's");
  fs::create_directory_symlink(fs::absolute("elsewhere"), "user/outbox");
  const Run linked = run(args, false);
  EXPECT_EQ(linked.status, runner::Status::BadInput);
  EXPECT_TRUE(has(linked.err, "user: outbox is a link, which merdal-host neither writes through nor clears"))
      << linked.err;
  EXPECT_EQ(read("elsewhere/SENT.TXT"), "the user's");
  EXPECT_TRUE(fs::is_symlink("user/outbox"));
  fs::remove("user/outbox");
#endif
}

TEST_F(Runner, TheHostsFolderIsMadeOnlyWhereItsParentIs) {
  write("merdal.ini", "the user's");
  write("DOWODY.TXT", "the user's");
  write("outbox/SENT.TXT", "the user's");
  const std::vector<std::string> session = {"--acknowledge", "--command", "231:805", "--dialog",
                                            "F12",           "--dialog",  "INS F12"};

  // None given: one of the runner's own in the current folder, which holds
  // a user's files of the host's names.
  runner::Options o;
  ASSERT_EQ(parseError({}, &o), "");
  EXPECT_EQ(o.directory, "merdal-host-run");
  for (int i = 0; i < 2; ++i) {
    const Run r = run(session, false);
    ASSERT_EQ(r.status, runner::Status::Done) << r.err;
    EXPECT_TRUE(fs::is_regular_file("merdal-host-run/" + std::string(harness::kFolderMark)));
    EXPECT_TRUE(fs::is_regular_file("merdal-host-run/outbox/DOWODY.TXT"));
  }
  for (const char* f : {"merdal.ini", "DOWODY.TXT", "outbox/SENT.TXT"}) EXPECT_EQ(read(f), "the user's") << f;

  // A mistyped folder whose parent does not exist: nothing is made.
  std::vector<std::string> args = session;
  args.insert(args.begin(), {"--dir", "mistyped/host"});
  const Run r = run(args, false);
  EXPECT_EQ(r.status, runner::Status::BadInput);
  EXPECT_EQ(r.err, "merdal-host: the host's folder mistyped/host cannot be made: its parent " +
                       fs::absolute("mistyped").lexically_normal().string() + " does not exist (nothing was made)\n");
  EXPECT_FALSE(fs::exists("mistyped"));

  // A new folder in an existing one is made and marked.
  args[1] = "new-host/";
  ASSERT_EQ(run(args, false).status, runner::Status::Done);
  EXPECT_TRUE(fs::is_regular_file("new-host/" + std::string(harness::kFolderMark)));
}

TEST_F(Runner, EveryDeliveryIsShownWhereItCameWithItsOutcome) {
  const std::vector<std::string> once = {"--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"};
  const auto twice = [&](std::vector<std::string> args) {
    for (int i = 0; i < 2; ++i) args.insert(args.end(), once.begin(), once.end());
    return args;
  };
  const std::string before = "[message box \"Uwaga\", shown by the plug-in through ShowMessage]";

  // Taken: the delivery before the plug-in's message that follows it.
  const Run taken = run(twice({"--acknowledge"}));
  ASSERT_EQ(taken.status, runner::Status::Done) << taken.err;
  const std::vector<std::string> delivered = span(withoutPictures(taken.out), "[delivery", "[message", 48);
  ASSERT_GE(delivered.size(), 4u) << taken.out;
  EXPECT_EQ(delivered.front(), "[delivery: the host's delivery step took DOWODY.");
  EXPECT_EQ(delivered[delivered.size() - 3], "  DOWODY.TXT: 1 line, no faults");
  EXPECT_EQ(delivered[delivered.size() - 2], "  (kept as outbox/001-DOWODY.TXT)");
  EXPECT_EQ(delivered.back(), before.substr(0, 48));
  EXPECT_TRUE(has(taken.out, before + "\n  | Dokument zosta\xC5\x82 zapisany\n"));
  EXPECT_FALSE(has(taken.out, "over the one a refused delivery"));

  // Refused: the reason, the file left; the next export writes over it and
  // says so.
  const Run refused = run(twice({"--acknowledge", "--refuse-delivery"}));
  ASSERT_EQ(refused.status, runner::Status::Done) << refused.err;
  const std::vector<std::string> lines = withoutPictures(refused.out);
  const std::vector<std::string> first = {
      "[delivery: the host's delivery step did NOT take DOWODY.TXT (kind 11): refused, as --refuse-delivery asks]",
      "  DOWODY.TXT is left in the host's folder", before};
  EXPECT_EQ(span(lines, "[delivery", "[message"), first) << refused.out;
  const auto second = std::find(lines.begin(), lines.end(),
                                "== command 2 of 2: Ctrl+1 (event 231) in register 805: send documents in a file");
  ASSERT_NE(second, lines.end());
  std::vector<std::string> again = {
      "host: the export wrote DOWODY.TXT over the one a refused delivery had left in the host's folder"};
  again.insert(again.end(), first.begin(), first.end());
  EXPECT_EQ(span(std::vector<std::string>(second, lines.end()), "host: the export wrote", "[message"), again)
      << refused.out;

  // An outbox that cannot take the file: the system's reason.
  fs::remove_all("host/outbox");
  write("host/outbox", "a file where the outbox would be");
  const Run blocked = run(once);
  ASSERT_EQ(blocked.status, runner::Status::Done) << blocked.err;
  const std::vector<std::string> shown = span(withoutPictures(blocked.out), "[delivery", "[message");
  ASSERT_EQ(shown.size(), 3u) << blocked.out;
  const std::string lead =
      "[delivery: the host's delivery step did NOT take DOWODY.TXT (kind 11): the outbox (outbox/) cannot take it: ";
  EXPECT_EQ(shown[0].substr(0, lead.size()), lead);
  EXPECT_GT(shown[0].size(), lead.size() + 2) << "the reason is given";
  EXPECT_EQ(shown[1], "  DOWODY.TXT is left in the host's folder");
  EXPECT_TRUE(fs::is_regular_file("host/DOWODY.TXT"));
  EXPECT_EQ(read("host/outbox"), "a file where the outbox would be");
}

// A write that fails (--write-limit, or "writeLimit" in the register data):
// the host says its FileClose could not finish the file, no older DOWODY.TXT
// is left in its place, nothing is delivered, and the user is told; the
// export did not write over the one a refused delivery had left.
TEST_F(Runner, AWriteThatFailsDeliversNothingAndTheUserIsTold) {
  const std::vector<std::string> once = {"--acknowledge", "--command", "231:805", "--dialog",
                                         "F12",           "--dialog",  "INS F12"};
  const std::string failed = "[file: the host's FileClose could NOT finish DOWODY.TXT: the write limit of 10 bytes "
                             "is reached]";
  const std::string diskError = "[message box \"B\xC5\x82\xC4\x85"
                                "d\", shown by the plug-in through ShowMessage]\n"
                                "  | B\xC5\x82\xC4\x85"
                                "d operacji dyskowej w PorownajDokumentyZeSoba!\n";
  const auto leftInHost = [] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("host"))
      if (e.path().filename().string().rfind("DOWODY", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  };

  std::vector<std::string> refused = once;
  refused.push_back("--refuse-delivery");
  ASSERT_EQ(run(refused).status, runner::Status::Done);
  ASSERT_TRUE(fs::is_regular_file("host/DOWODY.TXT")) << "a refused delivery leaves it";

  std::vector<std::string> limited = once;
  limited.insert(limited.end(), {"--keep-state", "--write-limit", "10"});
  const Run r = run(limited);
  EXPECT_EQ(r.status, runner::Status::Done) << r.err;
  EXPECT_TRUE(has(r.out, failed + "\n  the DOWODY.TXT it was to replace is removed too: no older one is left to be "
                                  "delivered\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, diskError)) << r.out;
  EXPECT_FALSE(has(r.out, "[delivery")) << r.out;
  EXPECT_FALSE(has(r.out, "zapisany")) << r.out;
  EXPECT_FALSE(has(r.out, "wrote DOWODY.TXT over")) << "it wrote over nothing: " << r.out;
  EXPECT_EQ(leftInHost(), std::vector<std::string>{});

  // The register data's field, in a fresh folder.
  write("limited.json", std::string(kRegister).insert(1, " \"writeLimit\": 10,"));
  std::vector<std::string> fixture = once;
  fixture.insert(fixture.end(), {"--fixture", "limited.json"});
  const Run f = run(fixture);
  EXPECT_EQ(f.status, runner::Status::Done) << f.err;
  EXPECT_TRUE(has(f.out, failed + "\n  no DOWODY.TXT is left in the host's folder\n")) << f.out;
  EXPECT_TRUE(has(f.out, diskError)) << f.out;
  EXPECT_FALSE(has(f.out, "[delivery")) << f.out;
  EXPECT_EQ(leftInHost(), std::vector<std::string>{});

  EXPECT_EQ(parseError({"--write-limit", "-1"}), "bad value for --write-limit: -1");
  EXPECT_EQ(parseError({"--write-limit"}), "--write-limit needs a value");
}

TEST_F(Runner, EachDeliveryIsKeptInTheOutboxUnderANumberOfItsOwn) {
  const Run r = run({"--acknowledge", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12", "--command",
                     "231:900", "--command", "231:805", "--dialog", "F12", "--dialog", "Down INS F12"});
  ASSERT_EQ(r.status, runner::Status::Done) << r.err;
  EXPECT_TRUE(has(r.out, "\n== command 2 of 3: Ctrl+1 (event 231) in register 900, not a sales register of the export: "
                         "a register command the plug-in hands on\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  (kept as outbox/002-DOWODY.TXT)\n")) << r.out;
  const std::string first = read("host/outbox/001-DOWODY.TXT"), second = read("host/outbox/002-DOWODY.TXT");
  EXPECT_TRUE(has(first, "PA 1/2016") && !has(first, "PA 2/2016")) << first;
  EXPECT_TRUE(has(second, "PA 2/2016") && !has(second, "PA 1/2016")) << second;
  EXPECT_EQ(read("host/outbox/DOWODY.TXT"), second) << "the outbox's DOWODY.TXT is the last";

  // Going on from there numbers on, over nothing kept before.
  const Run more = run({"--keep-state", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"});
  ASSERT_EQ(more.status, runner::Status::Done) << more.err;
  EXPECT_TRUE(has(more.out, "  (kept as outbox/003-DOWODY.TXT)\n")) << more.out;
  EXPECT_EQ(read("host/outbox/001-DOWODY.TXT"), first);
  EXPECT_EQ(read("host/outbox/002-DOWODY.TXT"), second);
}

// From the 1,000th copy on, each thousand is kept in a folder of its own,
// and a later run clears it with the folder; a folder there that is a link
// takes no copy.
TEST_F(Runner, CopiesPastTheNineHundredAndNinetyNinthAreKeptInAFolderForEachThousand) {
  const std::vector<std::string> deliver = {"--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"};
  ASSERT_EQ(run(deliver).status, runner::Status::Done);
  for (int i = 2; i <= 999; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "host/outbox/%03d-DOWODY.TXT", i);
    write(name, "the user's");
  }
  std::vector<std::string> more = deliver;
  more.insert(more.begin(), "--keep-state");
  const Run r = run(more);
  ASSERT_EQ(r.status, runner::Status::Done) << r.err;
  EXPECT_TRUE(has(r.out, "  (kept as outbox/1000-1999/1000-DOWODY.TXT)\n")) << r.out;
  EXPECT_TRUE(has(read("host/outbox/1000-1999/1000-DOWODY.TXT"), "PA 1/2016"));

  // Cleared as the outbox's own, with the folder it left empty; none of the
  // user's files goes.
  const Run cleared = run({"--command", "231:900"});
  ASSERT_EQ(cleared.status, runner::Status::Done) << cleared.err;
  EXPECT_FALSE(fs::exists("host/outbox/1000-1999"));
  EXPECT_FALSE(fs::exists("host/outbox/001-DOWODY.TXT"));
  EXPECT_EQ(read("host/outbox/999-DOWODY.TXT"), "the user's");

  write("host/outbox/001-DOWODY.TXT", "the user's");
  fs::create_directories("elsewhere");
  ASSERT_TRUE(test_links::makeSymlink("../../elsewhere", "host/outbox/1000-1999", true));
  const Run linked = run(more);
  ASSERT_EQ(linked.status, runner::Status::Done) << linked.err;
  if (test_links::linksAreSeen(true)) {
    EXPECT_TRUE(has(linked.out, "  (could not be kept as outbox/1000-1999/1000-DOWODY.TXT: its folder is a link)\n"))
        << linked.out;
    EXPECT_TRUE(fs::is_empty("elsewhere"));
  }
  test_links::removeLink("host/outbox/1000-1999");
}

// Every file a run takes and the folder it works in are checked before
// anything in the folder is changed: a run that cannot go on leaves the
// folder as it was, what the last run left included, and shows nothing.
TEST_F(Runner, AnInputErrorLeavesTheHostsFolderAsItWas) {
  const std::vector<std::string> session = {"--refuse-delivery", "--command", "231:805", "--dialog",
                                            "F7 'ZAKL' F12",     "--dialog",  "INS F12"};
  ASSERT_EQ(run(session).status, runner::Status::Done);
  const std::vector<std::string> deliver(session.begin() + 1, session.end());
  ASSERT_EQ(run({"--keep-state", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"}).status,
            runner::Status::Done);
  ASSERT_TRUE(fs::exists("host/merdal.ini") && fs::exists("host/outbox/001-DOWODY.TXT"));
  const std::map<std::string, std::string> before = contents("host");

  write("bad.json", "{");
  write("ini-session.json", R"({"ini": {"Opcje": "x"}})");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // how the one line on standard error begins
    std::function<void()> setUp, tearDown;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"a register file that is not JSON", {"--fixture", "bad.json"}, "merdal-host: fixture file ", none, none},
      {"no register file", {"--fixture", "missing.json"}, "merdal-host: fixture file ", none, none},
      {"no plug-in", {"--plugin", "./no-such-plugin"}, "merdal-host: ", none, none},
      {"a session's ini value where merdal.ini cannot be written",
       {"--keep-state", "--session", "ini-session.json"},
       "merdal-host: cannot store the session's ini value Opcje: ",
       [] { fs::permissions("host/merdal.ini", fs::perms::owner_write, fs::perm_options::remove); },
       [] { fs::permissions("host/merdal.ini", fs::perms::owner_write, fs::perm_options::add); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    if (std::string(c.name).find("merdal.ini") != std::string::npos &&
        std::ofstream("host/merdal.ini", std::ios::app)) {
      c.tearDown();
      std::cout << "[ note ] this user writes read-only files: the read-only merdal.ini is not shown here\n";
      continue;
    }
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--command", "231:805", "--dialog", "F12"});
    const Run r = run(args);
    c.tearDown();
    EXPECT_EQ(r.status, runner::Status::CannotRun) << r.err;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_EQ(contents("host"), before) << "the folder as it was";
  }
  // A folder to be made is not made either.
  const Run notMade = run({"--dir", "new-host", "--fixture", "bad.json", "--command", "231:805"}, false);
  EXPECT_EQ(notMade.status, runner::Status::CannotRun) << notMade.err;
  EXPECT_FALSE(fs::exists("new-host"));

#if !defined(_WIN32)
  // An outbox whose copies cannot be removed: nothing is cleared, merdal.ini
  // included. (On Windows a read-only folder's files are removed all the same.)
  fs::permissions("host/outbox", fs::perms::owner_write, fs::perm_options::remove);
  const bool readOnly = !std::ofstream("host/outbox/probe");
  const Run r = run(deliver);
  fs::permissions("host/outbox", fs::perms::owner_write, fs::perm_options::add);
  if (readOnly) {
    EXPECT_EQ(r.status, runner::Status::CannotRun) << r.err;
    EXPECT_TRUE(has(r.err, "outbox/001-DOWODY.TXT: its folder cannot be changed (nothing was cleared)")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(contents("host"), before);
  } else {
    std::cout << "[ note ] this user writes into read-only folders: the read-only outbox is not shown here\n";
  }
#endif
}

// The runner clears in outbox/ only the copies it made, which its folder's
// mark lists; a file of the user's there stays, and so does one the mark
// names but that is not a file in outbox/ itself.
TEST_F(Runner, OnlyTheCopiesTheRunnerMadeAreCleared) {
  const std::vector<std::string> deliver = {"--acknowledge", "--command", "231:805", "--dialog",
                                            "F12",           "--dialog",  "INS F12"};
  ASSERT_EQ(run(deliver).status, runner::Status::Done);
  // Each with the identity of the file made (device and file number).
  EXPECT_TRUE(has(read("host/.merdal-host-folder"), "\r\noutbox/001-DOWODY.TXT\t")) << read("host/.merdal-host-folder");
  EXPECT_TRUE(has(read("host/.merdal-host-folder"), "\r\noutbox/DOWODY.TXT\t")) << read("host/.merdal-host-folder");
  write("host/outbox/my-own.txt", "the user's");
  write("host/outbox/002-DOWODY.TXT", "the user's, under a number of the runner's");
  write("host/other.txt", "the user's");
  std::ofstream("host/.merdal-host-folder", std::ios::app) << "outbox/../other.txt\r\nother.txt\r\n";
#if !defined(_WIN32)
  // A line longer than any name the runner writes is passed over whole, not
  // taken for the name it begins with (Windows' paths are too short for it).
  const std::string longName = "outbox/" + std::string(249, 'a');
  write("host/" + longName, "the user's, under a name a long line begins with");
  std::ofstream("host/.merdal-host-folder", std::ios::app) << longName << std::string(100, 'b') << "\r\n";
#endif
  // The mark is rewritten under a new name: another name of it keeps its bytes.
  const std::string mark = read("host/.merdal-host-folder");
  fs::create_hard_link("host/.merdal-host-folder", "mark-link");

  const Run again = run(deliver);
  ASSERT_EQ(again.status, runner::Status::Done) << again.err;
  EXPECT_TRUE(has(again.out, "  (kept as outbox/001-DOWODY.TXT)\n")) << again.out;
  EXPECT_EQ(read("host/outbox/my-own.txt"), "the user's");
  EXPECT_EQ(read("host/outbox/002-DOWODY.TXT"), "the user's, under a number of the runner's");
  EXPECT_EQ(read("host/other.txt"), "the user's");
#if !defined(_WIN32)
  EXPECT_EQ(read("host/" + longName), "the user's, under a name a long line begins with");
#endif
  EXPECT_EQ(read("mark-link"), mark);
  fs::remove("mark-link");

  // The next number free is taken, and the one the user's file holds is not
  // listed as the runner's.
  const Run more = run({"--keep-state", "--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"});
  EXPECT_TRUE(has(more.out, "  (kept as outbox/003-DOWODY.TXT)\n")) << more.out;
  EXPECT_FALSE(has(read("host/.merdal-host-folder"), "outbox/002-DOWODY.TXT"));
  ASSERT_EQ(run(deliver).status, runner::Status::Done);
  EXPECT_FALSE(fs::exists("host/outbox/003-DOWODY.TXT"));
  EXPECT_EQ(read("host/outbox/002-DOWODY.TXT"), "the user's, under a number of the runner's");
}

// A link at a name the host writes, removes or clears (the mark, merdal.ini,
// DOWODY.TXT, outbox and the outbox's DOWODY.TXT), dangling or not: the folder
// is refused, naming it, in a folder of the runner's own and in one of the
// user's with --keep-state, and nothing reaches what the link leads to.
// (Wine shows a link to a file as the file itself: there the run goes on,
// and the host's writes replace the link without going through it.)
TEST_F(Runner, ALinkInTheHostsFolderIsRefusedAndNothingGoesThroughIt) {
  struct Case {
    const char* name;    // in the host's folder
    const char* target;  // relative to the link's folder
    bool toFolder;
  };
  const Case cases[] = {
      {".merdal-host-folder", "../notes.txt", false},
      {".merdal-host-folder", "../nothing-there", false},
      {".merdal-host-folder", "../elsewhere", true},
      {"merdal.ini", "../notes.txt", false},
      {"merdal.ini", "../elsewhere", true},
      {"DOWODY.TXT", "../notes.txt", false},
      {"DOWODY.TXT", "../elsewhere", true},
      {"outbox", "../elsewhere", true},
      {"outbox/DOWODY.TXT", "../../notes.txt", false},
  };
  write("session.json", R"({"acknowledge": true, "ini": {"Opcje": "\"\",\"\",\"\",\"\",\"\",\"ZAKL\",\"01\""},
      "commands": [{"event": 231, "register": 805, "dialogs": ["F12", "INS F12"]}]})");
  for (const bool marked : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(marked ? "the runner's folder, " : "the user's folder, --keep-state, ") + c.name +
                   " -> " + c.target);
      fs::remove_all("host");
      fs::remove_all("elsewhere");
      fs::remove("notes.txt");
      if (marked) {
        ASSERT_EQ(run({"--command", "231:900"}).status, runner::Status::Done);
      }
      fs::create_directories("host/outbox");
      write("notes.txt", "the user's notes");
      write("elsewhere/SENT.TXT", "the user's");
      fs::remove("host/" + std::string(c.name));
      ASSERT_TRUE(test_links::makeSymlink(c.target, "host/" + std::string(c.name), c.toFolder));
      std::vector<std::string> args = {"--session", "session.json"};
      if (!marked) args.insert(args.begin(), "--keep-state");
      const Run r = run(args);
      if (test_links::linksAreSeen(c.toFolder)) {
        EXPECT_EQ(r.status, runner::Status::BadInput) << r.out << r.err;
        EXPECT_EQ(r.err, "merdal-host: host: " + std::string(c.name) +
                             " is a link, which merdal-host neither writes through nor clears: remove it, or name "
                             "another folder with --dir (nothing was changed)\n");
        EXPECT_EQ(r.out, "");
      }
      EXPECT_EQ(read("notes.txt"), "the user's notes");
      EXPECT_EQ(contents("elsewhere"), (std::map<std::string, std::string>{{"SENT.TXT", "the user's"}}));
      EXPECT_FALSE(fs::exists("nothing-there"));
      test_links::removeLink("host/" + std::string(c.name));
    }
  }
  fs::remove_all("host");
}

// merdal-terminal's folder follows the same rules but is never cleared: a
// link at a name the host uses is refused there too, with or without
// --keep-state, and the host's files stay from one session to the next.
TEST_F(Runner, TheTerminalsFolderRefusesALinkAndIsNeverCleared) {
  fs::remove_all("term");
  {
    harness::HostFolder made = harness::prepareHostFolder("term", false, false, "merdal-terminal");
    ASSERT_EQ(made.result, harness::HostFolder::Result::Ready) << made.error;
    EXPECT_TRUE(made.made && made.marked);
    write("term/merdal.ini", "[merdal]\r\nPytaj=1\r\n");
    write("term/outbox/001-DOWODY.TXT", "kept");
    ASSERT_TRUE(harness::recordMade("term", "outbox/001-DOWODY.TXT", made.error)) << made.error;
    const harness::HostFolder again = harness::prepareHostFolder("term", false, false, "merdal-terminal");
    EXPECT_EQ(again.result, harness::HostFolder::Result::Ready) << again.error;
    EXPECT_TRUE(again.cleared.empty());
  }
  EXPECT_EQ(read("term/merdal.ini"), "[merdal]\r\nPytaj=1\r\n");
  EXPECT_EQ(read("term/outbox/001-DOWODY.TXT"), "kept");

  write("notes.txt", "the user's notes");
  ASSERT_TRUE(test_links::makeSymlink("../notes.txt", "term/DOWODY.TXT", false));
  for (const bool keep : {false, true}) {
    const harness::HostFolder linked = harness::prepareHostFolder("term", false, keep, "merdal-terminal");
    if (test_links::linksAreSeen(false)) {
      EXPECT_EQ(linked.result, harness::HostFolder::Result::BadFolder);
      EXPECT_EQ(linked.error, "term: DOWODY.TXT is a link, which merdal-terminal neither writes through nor clears: "
                              "remove it, or name another folder with --dir (nothing was changed)");
    }
    EXPECT_EQ(read("notes.txt"), "the user's notes");
  }
  test_links::removeLink("term/DOWODY.TXT");
  fs::remove_all("term");
}

}  // namespace

namespace {

// A register of `count` documents, each with one item.
std::string manyDocuments(std::size_t count) {
  std::string json = R"({"registers": [{"number": 805, "documents": [)";
  for (std::size_t i = 0; i < count; ++i) {
    json += i ? "," : "";
    json += R"({"dNumber": "PA )" + std::to_string(i + 1) + R"(", "issueDate": "20160412", "documentKey": )" +
            std::to_string(i + 1) + R"(, "secondKey": 1, "items": [{"itemName": "Kawa", "price": 1, "vatCode": 1}]})";
  }
  return json + "]}]}";
}

}  // namespace

// Every message the plug-in can show its user, each made to appear through
// the runner's options alone, as a user checking INSTALL.txt's entries would:
// a host entry lacking, a table closed at the command, a service failing,
// another interface version, register data that makes the case.
TEST_F(Runner, EveryMessageOfThePluginCanBeMadeToAppear) {
  write("nan.json", R"({"registers": [{"number": 805, "documents": [{"dNumber": "PA 9/2016",
    "issueDate": "20160412", "documentKey": 9, "secondKey": 1, "items": [{"itemName": "Kawa", "price": "nan"}]}]}]})");
  write("many.json", manyDocuments(32768));
  const std::vector<std::string> exportAll = {"--command", "231:805", "--dialog", "F12", "--dialog", "Ctrl-INS F12"};
  const auto with = [&](std::vector<std::string> args, bool all = true) {
    if (all) args.insert(args.end(), exportAll.begin(), exportAll.end());
    return args;
  };
  struct Case {
    const char* name;               // as support/messages.h names it
    std::vector<std::string> args;  // after --acknowledge
    const char* shows;              // a line of the box as the output gives it
  };
  const Case cases[] = {
      {"kInstallNotice", {"--keep-state"}, "Zainstalowano wtyczkę do programu:"},
      {"kNeedsNewerPlugin", {"--fail", "GetTableDescriptor@3"}, "Program wymaga nowszej wtyczki!"},
      {"kVersionReport", {"--api-version", "0x71"}, "Został zakualizowany tylko program albo tylko moduł,"},
      {"kRecordSizeReportHead", {"--tspr-dok-size", "300"}, "między programem a wtyczką \"REJESTR"},
      {"kRecordSizeReportRow", {"--tspr-dok-size", "300"}, "Tspr_dok"},
      {"kRecordSizeReportTail", {"--tspr-dok-size", "300"}, "NIE zostanie załadowany!"},
      {"kMissingEntry", with({"--without", "FilePrintf", "--box-answer", "Retry"}), "brak wpisu  52541"},
      {"kDiskErrorAtCommand", with({"--close-table", "45"}), "Błąd operacji dyskowej w merdal!"},
      {"kDiskErrorInList", with({"--close-table", "44"}), "Błąd operacji dyskowej!"},
      {"kAllocationFailed", with({"--fail", "HostRealloc@1"}), "Błąd podczas alokowania pamięci w merdal!"},
      {"kTooManyDocuments", with({"--fixture", "many.json", "--command", "231:805", "--dialog", "F12"}, false),
       "Lista zawiera pierwsze 32767."},
      {"kNoMatchingDocuments", with({"--fixture", "none.json"}), "Brak dokumentów spełniających kryteria!"},
      {"kDiskErrorInExport", with({"--fail", "GetTableDescriptor@6"}),
       "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"},
      {"kInvalidAmount", with({"--fixture", "nan.json"}), "Nieprawidłowa kwota w dokumencie PA 9/2016!"},
      {"kSaved", with({}), "Dokument został zapisany"},
      {"kNotSaved", with({"--refuse-delivery"}), "Dokumentu nie zapisano!"},
  };
  write("none.json", R"({"registers": [{"number": 805, "documents": []}]})");
  struct Listed {
    const char* name;
    const char* caption;
    const char* text;
  };
#define MERDAL_LISTED(id, inBox, withText) {#id, messages::id.box.caption, messages::id.text},
  const Listed listed[] = {MERDAL_USER_MESSAGES(MERDAL_LISTED)};
#undef MERDAL_LISTED
  for (const Listed& m : listed) {
    SCOPED_TRACE(m.name);
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&](const Case& k) { return std::string(k.name) == m.name; });
    ASSERT_NE(c, std::end(cases)) << "no options here make it appear";
    std::vector<std::string> args = c->args;
    if (c->args.empty() || c->args.front() != "--keep-state") args.insert(args.begin(), "--acknowledge");
    const Run r = run(args);
    // Its caption over it, and a line of it: the line's text is the
    // message's own, where no value goes in.
    const std::string caption = talmor::toUtf8(m.caption);
    const std::string heading = m.caption[0] != 0                         ? "[message box \"" + caption + "\""
                                : std::string(m.name) == "kInstallNotice" ? std::string("[the host's notice dialog")
                                                                          : std::string("[message box \"\"");
    EXPECT_TRUE(has(r.out, heading)) << r.out;
    EXPECT_TRUE(has(r.out, std::string("  | ") + c->shows)) << r.out;
    // And the message's own opening, up to the first value or line end.
    std::string text = talmor::toUtf8(m.text);
    if (text.rfind("\x01t", 0) == 0) text.erase(0, text.find('\x01', 1) + 1);
    const std::string opening = text.substr(0, text.find_first_of("%\n\x01\x02\t"));
    if (!opening.empty()) {
      EXPECT_TRUE(has(r.out, opening)) << r.out;
    }
  }
}

TEST_F(Runner, TheMissingEntryBoxIsShownWithItsAnswerScriptedOrTheDefault) {
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> told;  // after each box, in order
    bool delivered;
  };
  const Case cases[] = {
      {{}, {"answered Abort: the runner's default, as no answer was scripted"}, false},
      {{"--box-answer", "Ignore"}, {"answered Ignore, as the script asks"}, true},
      {{"--box-answer", "retry", "--box-answer", "Abort"},
       {"answered Retry, as the script asks", "answered Abort, as the script asks"},
       false},
      {{"--box-answer", "Retry"},
       {"answered Retry, as the script asks", "answered Abort: the runner's default, as no answer was scripted"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.empty() ? "no answer" : c.answers.back());
    std::vector<std::string> args = {"--acknowledge", "--without", "FilePrintf", "--command",   "231:805",
                                     "--dialog",      "F12",       "--dialog",   "Ctrl-INS F12"};
    args.insert(args.end(), c.answers.begin(), c.answers.end());
    const Run r = run(args);
    EXPECT_EQ(r.status, runner::Status::Done) << r.err;
    std::vector<std::string> told;
    const std::vector<std::string> lines = withoutPictures(r.out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("[message box \"POWAŻNY BŁĄD WTYCZKI\", the platform's (MessageBoxA)", 0) == 0) {
        ASSERT_LT(i + 1, lines.size());
        told.push_back(lines[i + 1].substr(2, lines[i + 1].find(" (--box-answer") - 2));
      }
    }
    EXPECT_EQ(told, c.told) << r.out;
    // The box comes where the export met the missing entry: after the list,
    // before the outcome.
    const auto box = r.out.find("POWAŻNY BŁĄD WTYCZKI"), list = r.out.find("[dialog 1002");
    EXPECT_LT(list, box);
    EXPECT_EQ(has(r.out, "Dokument został zapisany"), c.delivered) << r.out;
    EXPECT_TRUE(has(r.out, "  | brak wpisu  52541")) << r.out;
  }
}
