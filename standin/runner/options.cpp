#include "standin/runner/options.h"

#include <cctype>

#include "standin/runner/session_file.h"
#include "standin/talmor/dialog_services.h"

namespace runner {
namespace {

namespace td = talmor::dialogs;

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

}  // namespace

bool checkScript(const std::string& line, const std::string& where, std::string& error) {
  td::Script s;
  std::string why;
  if (talmor::parseScript(line, s, why)) return true;
  error = where + ": " + why;
  return false;
}

int boxAnswer(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "abort") return harness::kBoxAbort;
  if (lower == "retry") return harness::kBoxRetry;
  if (lower == "ignore") return harness::kBoxIgnore;
  return 0;
}

const char* boxAnswerName(int answer) {
  switch (answer) {
    case harness::kBoxAbort: return "Abort";
    case harness::kBoxRetry: return "Retry";
    case harness::kBoxIgnore: return "Ignore";
    default: return "no answer";
  }
}

std::string usage() {
  const char* fixtureNote = "                         (without it: no register data)\n";
  const char* folderNote = "                         (default merdal-host-run, in the current folder). A\n"
                           "                         folder the runner makes carries its mark, the file\n"
                           "                         .merdal-host-folder; only a marked folder is cleared,\n"
                           "                         and of its outbox/ (and its folders of kept\n"
                           "                         copies) only the copies the mark lists,\n"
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
                     "  --box-answer ANSWER    the user's answer to the next box \"POWAŻNY BŁĄD\n"
                     "                         WTYCZKI\" (a host entry missing): Abort, Retry or\n"
                     "                         Ignore, repeatable; a box with none left is\n"
                     "                         answered Abort, and the output says so\n"
                     "  --keep-state           start from what the last run left in the host's folder;\n"
                     "                         without it merdal.ini, DOWODY.TXT and the outbox's\n"
                     "                         deliveries are cleared first (once every input is\n"
                     "                         checked), so a session gives the same output every\n"
                     "                         time; with it a folder the runner did not make is\n"
                     "                         used as it is\n") +
         harness::hostOptionsUsage(fixtureNote, folderNote) +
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
         "number for each delivery, from the 1,000th on in a folder for each thousand\n"
         "(outbox/1000-1999/1000-DOWODY.TXT, ...; outbox/DOWODY.TXT is the last); a file\n"
         "not taken is shown with the reason, and whether it is left in the host's\n"
         "folder.\n"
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
  const auto own = [&o](int count, const char* const* args, int& i, std::string& why) {
    const std::string a = args[i];
    if (a == "--acknowledge") {
      o.acknowledge = true;
      return harness::Taken::Yes;
    }
    if (a != "--session" && a != "--command" && a != "--dialog" && a != "--box-answer") return harness::Taken::No;
    if (i + 1 >= count) {
      why = a + " needs a value";
      return harness::Taken::Error;
    }
    const std::string v = args[++i];
    if (a == "--session") return readSession(v, o, why) ? harness::Taken::Yes : harness::Taken::Error;
    if (a == "--command") {
      CommandSpec c;
      if (!parseCommand(v, c, why)) return harness::Taken::Error;
      o.commands.push_back(c);
      return harness::Taken::Yes;
    }
    if (a == "--box-answer") {
      const int answer = boxAnswer(v);
      if (answer == 0) {
        why = "bad value for --box-answer: " + v + " (Abort, Retry or Ignore)";
        return harness::Taken::Error;
      }
      o.boxAnswers.push_back(answer);
      return harness::Taken::Yes;
    }
    if (o.commands.empty()) {
      why = "--dialog belongs to a --command given before it";
      return harness::Taken::Error;
    }
    if (!checkScript(v, "--dialog \"" + v + "\"", why)) return harness::Taken::Error;
    o.commands.back().dialogs.push_back(v);
    return harness::Taken::Yes;
  };
  return harness::parseArguments(argc, argv, o, own, error);
}

}  // namespace runner
