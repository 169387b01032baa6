#include "standin/terminal/options.h"

#include <cstdlib>

namespace term {
namespace {

bool parseNumber(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && end != nullptr && *end == 0;
}

bool parseSize(const std::string& text, std::optional<std::int16_t>& size) {
  if (text == "none") {
    size.reset();
    return true;
  }
  long v = 0;
  if (!parseNumber(text, v) || v < -32768 || v > 32767) return false;
  size = static_cast<std::int16_t>(v);
  return true;
}

}  // namespace

const char* usage() {
  return "usage: merdal-terminal [options]\n"
         "Loads the merdal plug-in into the stand-in host and shows a sales register in\n"
         "this terminal (at least 80 x 24 cells, UTF-8). The plug-in's dialogs and the\n"
         "host's messages appear over it and are worked with the keyboard.\n"
         "\n"
         "  --fixture FILE         the register data (JSON; default: the sample register\n"
         "                         of the source tree, sample/register.json)\n"
         "  --register 805|811     the register shown first (default 805)\n"
         "  --dir DIR              the host's folder: merdal.ini, DOWODY.TXT, outbox/\n"
         "                         (default: the current folder)\n"
         "  --plugin PATH          the plug-in (default: where the build left it)\n"
         "  --api-version N        the host's interface version (default 0x70)\n"
         "  --tspr-size N|none     record size of table 44 (default 980; none: no table)\n"
         "  --tspr-dok-size N|none record size of table 45 (default 298)\n"
         "  --refuse-delivery      the host's delivery step does not take the file\n"
         "  --help                 this text\n"
         "\n"
         "Register screen:\n"
         "  Ctrl+1                 send documents in a file (event 231 to the register);\n"
         "                         F1 or Alt+1 do the same, for terminals that send\n"
         "                         Ctrl+1 as a plain 1\n"
         "  Up Down PgUp PgDn Home End   move the current row\n"
         "  Tab                    the other register (805 or 811)\n"
         "  F5                     the last delivered DOWODY.TXT (outbox/), shown in UTF-8\n"
         "  F10 or q               quit\n"
         "\n"
         "Dialogs:\n"
         "  F2 ... F8              the field (or list) that the label of that key names\n"
         "  typing, Backspace      edit the field; it takes no more than its length\n"
         "  Tab or Enter           the next field\n"
         "  F12                    OK (accept)\n"
         "  Esc                    cancel\n"
         "  INS                    mark or unmark the current row\n"
         "  Ctrl-INS               mark or unmark every row; F9, and * where no input\n"
         "                         field takes it, do the same\n"
         "  Up Down PgUp PgDn Home End   move in the list\n"
         "\n"
         "Messages wait for a key. The installation notice (host dialog 1668): Enter\n"
         "acknowledges it (not shown again), Esc leaves it for next time. When the\n"
         "plug-in refuses the host, its report shows and the register goes on without it.\n"
         "The screen is redrawn when the terminal changes its size; a terminal smaller\n"
         "than the register or a dialog says so instead.\n";
}

bool parseArguments(int argc, const char* const* argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    auto value = [&]() {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    auto bad = [&]() {
      error = "bad value for " + a + ": " + v;
      return false;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--fixture" || a == "--dir" || a == "--plugin") {
      if (!value()) return false;
      if (v.empty()) return bad();
      (a == "--fixture" ? o.fixture : a == "--dir" ? o.directory : o.plugin) = v;
    } else if (a == "--register") {
      long n = 0;
      if (!value()) return false;
      if (!parseNumber(v, n) || (n != 805 && n != 811)) return bad();
      o.reg = static_cast<std::uint16_t>(n);
    } else if (a == "--api-version") {
      long n = 0;
      if (!value()) return false;
      if (!parseNumber(v, n)) return bad();
      o.apiVersion = static_cast<std::int32_t>(n);
    } else if (a == "--tspr-size" || a == "--tspr-dok-size") {
      if (!value()) return false;
      if (!parseSize(v, a == "--tspr-size" ? o.documentRecordSize : o.itemRecordSize)) return bad();
    } else if (a == "--refuse-delivery") {
      o.refuseDelivery = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace term
