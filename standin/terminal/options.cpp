#include "standin/terminal/options.h"

#include "standin/terminal/file_view.h"

#include "standin/talmor/register/facts.h"

#include <cstdlib>

namespace term {

namespace {

// The export's two registers, as the texts name them.
const std::string kFirstRegister = std::to_string(host::kRegister805);
const std::string kSecondRegister = std::to_string(host::kRegister811);

}  // namespace

std::string usage() {
  return std::string("usage: merdal-terminal [options]\n"
                     "Loads the merdal plug-in into the stand-in host and shows a sales register in\n"
                     "this terminal (at least 80 x 24 cells, UTF-8). The plug-in's dialogs and the\n"
                     "host's messages appear over it and are worked with the keyboard.\n"
                     "\n"
                     "  --register ") +
         kFirstRegister + "|" + kSecondRegister + "     the register shown first (default " + kFirstRegister + ")\n" +
         harness::hostOptionsUsage("                         (without it: sample/register.json of the sources)\n",
                                   "                         (default merdal-terminal-run, in the current folder);\n"
                                   "                         what it holds is kept from one session to the next.\n"
                                   "                         A folder the terminal makes carries the mark\n"
                                   "                         .merdal-host-folder. A folder without it that holds\n"
                                   "                         merdal.ini, DOWODY.TXT or any file in outbox/ is\n"
                                   "                         refused unless --keep-state is given; a folder named\n"
                                   "                         by a link, with a link at a name the host uses, or\n"
                                   "                         whose parent does not exist, is refused, and\n"
                                   "                         nothing is made or changed\n") +
         "  --keep-state           work in a folder not made by the terminal, with the\n"
         "                         merdal.ini, DOWODY.TXT and outbox/ it holds\n"
         "  --help                 this text\n"
         "  --version              the version\n"
         "\n"
         "Register screen:\n"
         "  Ctrl+1                 send documents in a file (event " +
         std::to_string(host::kCtrl1Event) +
         " to the register);\n"
         "                         F1 or Alt+1 do the same, for terminals that send\n"
         "                         Ctrl+1 as a plain 1\n"
         "  Up Down PgUp PgDn Home End   move the current row\n"
         "  Tab                    the other register (" +
         kFirstRegister + " or " + kSecondRegister +
         ")\n"
         "  F5                     the last delivered DOWODY.TXT (outbox/), as its reader\n"
         "                         sees it, or one a refused delivery left in the host's\n"
         "                         folder; Left and Right scroll it sideways. Only a\n"
         "                         regular file is read, never through a link, and of\n"
         "                         a long one the first " +
         std::to_string(kShownRows) +
         " rows are shown\n"
         "  F10 or q               quit\n"
         "\n"
         "Dialogs:\n"
         "  F2 ... F8              the field (or list) that the label of that key names\n"
         "  typing, Backspace      edit the field; it takes no more than its length, the\n"
         "                         two date fields the date text YYYYMMDD only, and OK is\n"
         "                         refused while one is neither empty nor a date; a key\n"
         "                         refused is named on the status line\n"
         "  Tab or Enter           the next field\n"
         "  F12                    OK (accept)\n"
         "  Esc                    cancel\n"
         "  INS                    mark or unmark the current row\n"
         "  Ctrl-INS               mark or unmark every row; F9, and * where no input\n"
         "                         field takes it, do the same\n"
         "  Up Down PgUp PgDn Home End   move in the list\n"
         "\n"
         "Messages wait for a key. The installation notice (host dialog " +
         std::to_string(host::kInstallNoticeDialog) +
         "): Enter\n"
         "acknowledges it (not shown again), Esc leaves it for next time. When the\n"
         "plug-in refuses the host, its report shows and the register goes on without it.\n"
         "The screen is redrawn when the terminal changes its size; a terminal smaller\n"
         "than the register or a dialog says so instead. The input must be a terminal;\n"
         "a locale that cannot show Polish letters is warned of on the status line.\n";
}

bool parseArguments(int argc, const char* const* argv, Options& o, std::string& error) {
  const auto own = [&o](int count, const char* const* args, int& i, std::string& why) {
    if (std::string(args[i]) != "--register") return harness::Taken::No;
    long long n = 0;
    if (i + 1 < count && harness::parseNumber(args[i + 1], n) && n >= 0 && n <= 65535 &&
        talmor::facts::isExportRegister(static_cast<std::uint16_t>(n))) {
      o.reg = static_cast<std::uint16_t>(n);
      ++i;
      return harness::Taken::Yes;
    }
    why = "--register takes " + kFirstRegister + " or " + kSecondRegister;
    return harness::Taken::Error;
  };
  return harness::parseArguments(argc, argv, o, own, error);
}

}  // namespace term
