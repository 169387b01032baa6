#include "standin/harness/host_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "standin/talmor/register_control.h"

namespace harness {

namespace {

// The services that can be made to fail, with the failure they give.
struct Failing {
  const char* name;
  host::Ordinal entry;
};
constexpr Failing kFailing[] = {
    {"GetTableDescriptor", host::Ordinal::GetTableDescriptor},
    {"HostRealloc", host::Ordinal::HostRealloc},
    {"FileOpen", host::Ordinal::FileOpen},
};

// The entries of the host interface by name, and whether the plug-in
// imports the entry at load time (it cannot be lacked once loaded).
struct Entry {
  const char* name;
  unsigned ordinal;
  bool loadTime;
};
constexpr Entry kEntries[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) {#name, ordinal, std::string_view(#kind) == "LOADTIME"},
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
};

// The calls a --fail may name: far more than any run makes, few enough to
// count in 32 bits.
constexpr long long kMostCalls = 1000000000;

}  // namespace

talmor::Config HostOptions::config() const {
  talmor::Config c;
  c.apiVersion = apiVersion;
  c.documentRecordSize = documentRecordSize;
  c.itemRecordSize = itemRecordSize;
  return c;
}

bool setUpHost(const HostOptions& o, const std::string& fixture, std::string& error) {
  talmor::reset(o.config());
  talmor::refuseDelivery(o.refuseDelivery);
  for (const FailedCall& f : o.failures) talmor::failCall(f.entry, f.n);
  for (const unsigned ordinal : o.lackedEntries) talmor::removeEntry(ordinal);
  if (!fixture.empty() && !talmor::loadRegisters(fixture, error)) return false;
  if (o.writeLimit) talmor::limitWrites(o.writeLimit);  // over the register data's
  return true;
}

bool parseLackedEntry(const std::string& text, unsigned& ordinal, std::string& error) {
  long long n = -1;
  const bool number = parseNumber(text, n);
  for (const Entry& e : kEntries) {
    if (text != e.name && !(number && n == e.ordinal)) continue;
    if (e.loadTime) {
      error = std::string(e.name) + " is imported as the plug-in loads: without it the plug-in is not loaded at all";
      return false;
    }
    ordinal = e.ordinal;
    return true;
  }
  error = "no entry of the host interface by that name or ordinal";
  return false;
}

void afterStart(const HostOptions& o) {
  for (const std::uint16_t table : o.closedTables) talmor::closeTable(table);
}

std::optional<host::Ordinal> failingService(const std::string& name) {
  for (const Failing& f : kFailing)
    if (name == f.name) return f.entry;
  return std::nullopt;
}

const char* failingServiceName(host::Ordinal entry) {
  for (const Failing& k : kFailing)
    if (k.entry == entry) return k.name;
  return "?";
}

std::string failureText(const FailedCall& f) {
  std::string text = failingServiceName(f.entry);
  text += '@';
  text += std::to_string(f.n);
  return text;
}

bool parseFailure(const std::string& text, FailedCall& failure, std::string& error) {
  const auto at = text.find('@');
  const std::optional<host::Ordinal> entry = failingService(text.substr(0, at));
  if (!entry) {
    error = "names no service that can fail (GetTableDescriptor, HostRealloc or FileOpen, then @N for the N-th call)";
    return false;
  }
  long long n = 1;
  if (at != std::string::npos && (!parseNumber(text.substr(at + 1), n) || n < 1 || n > kMostCalls)) {
    error = "the call's number after @ is a whole number from 1 to " + std::to_string(kMostCalls);
    return false;
  }
  failure = {*entry, static_cast<unsigned>(n)};
  return true;
}

bool parseClosedTable(const std::string& text, std::uint16_t& table, std::string& error) {
  long long n = 0;
  static_assert(host::kDocumentTable == 44 && host::kItemTable == 45, "the tables the message names");
  if (!parseNumber(text, n) || (n != host::kDocumentTable && n != host::kItemTable)) {
    error = "the table is 44 or 45";
    return false;
  }
  table = static_cast<std::uint16_t>(n);
  return true;
}

bool fitsInt32(long long value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

bool parseNumber(const std::string& text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 0);
  return !text.empty() && end && *end == 0 && errno != ERANGE;
}

namespace {
bool parseSize(const std::string& text, std::optional<std::int16_t>& size) {
  if (text == "none") {
    size.reset();
    return true;
  }
  long long v;
  if (!parseNumber(text, v) || v < -32768 || v > 32767) return false;
  size = static_cast<std::int16_t>(v);
  return true;
}

// One of the host's options at argv[i], as parseArguments takes it.
Taken takeHostOption(int argc, const char* const* argv, int& i, HostOptions& o, std::string& error) {
  const std::string a = argv[i];
  if (a == "--refuse-delivery") {
    o.refuseDelivery = true;
    return Taken::Yes;
  }
  if (a == "--keep-state") {
    o.keepState = true;
    return Taken::Yes;
  }
  if (a == "--help" || a == "-h") {
    o.help = true;
    return Taken::Yes;
  }
  if (a == "--version") {
    o.version = true;
    return Taken::Yes;
  }
  const bool path = a == "--plugin" || a == "--fixture" || a == "--dir";
  if (!path && a != "--api-version" && a != "--tspr-size" && a != "--tspr-dok-size" && a != "--write-limit" &&
      a != "--fail" && a != "--close-table" && a != "--without")
    return Taken::No;
  if (i + 1 >= argc) {
    error = a + " needs a value";
    return Taken::Error;
  }
  const std::string v = argv[++i];
  long long n = 0;
  bool ok = !v.empty();
  std::string why;
  if (a == "--plugin") {
    o.plugin = v;
  } else if (a == "--fixture") {
    o.fixture = v;
  } else if (a == "--dir") {
    o.directory = v;
  } else if (a == "--api-version") {
    ok = parseNumber(v, n) && fitsInt32(n), o.apiVersion = static_cast<std::int32_t>(n);
  } else if (a == "--write-limit") {
    ok = parseNumber(v, n) && n >= 0, o.writeLimit = static_cast<std::uint64_t>(n);
  } else if (a == "--fail") {
    FailedCall f{};
    ok = parseFailure(v, f, why);
    if (ok) o.failures.push_back(f);
  } else if (a == "--without") {
    unsigned ordinal = 0;
    ok = parseLackedEntry(v, ordinal, why);
    if (ok) o.lackedEntries.push_back(ordinal);
  } else if (a == "--close-table") {
    std::uint16_t table = 0;
    ok = parseClosedTable(v, table, why);
    if (ok) o.closedTables.push_back(table);
  } else {
    ok = parseSize(v, a == "--tspr-size" ? o.documentRecordSize : o.itemRecordSize);
  }
  if (ok) return Taken::Yes;
  error = "bad value for " + a + ": " + v + (why.empty() ? "" : " (" + why + ")");
  return Taken::Error;
}
}  // namespace

bool parseArguments(int argc, const char* const* argv, HostOptions& o, const OwnOption& own, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    Taken taken = takeHostOption(argc, argv, i, o, error);
    if (taken == Taken::No && own) taken = own(argc, argv, i, error);
    if (taken == Taken::Error) return false;
    if (taken == Taken::No) {
      error = std::string("unknown option ") + argv[i];
      return false;
    }
  }
  return true;
}

std::string hostOptionsUsage(const char* fixtureNote, const char* folderNote) {
  return std::string("  --fixture FILE         the register data (JSON)\n") + fixtureNote +
         "  --dir DIR              the host's folder: merdal.ini, DOWODY.TXT, outbox/\n" + folderNote +
         "  --plugin PATH          the plug-in (default: where the build left it)\n"
         "  --api-version N        the host's interface version (default 0x70; another\n"
         "                         is one the plug-in does not know)\n"
         "  --tspr-size N|none     record size of table 44 (default 980; none: no table)\n"
         "  --tspr-dok-size N|none record size of table 45 (default 298)\n"
         "  --close-table 44|45    the host closes the table once the plug-in has\n"
         "                         started: the plug-in cannot reach it at a command\n"
         "  --fail SERVICE[@N]     the N-th call (default 1, counted from the start) of\n"
         "                         the host's service fails: GetTableDescriptor (the\n"
         "                         table cannot be reached), HostRealloc (no memory) or\n"
         "                         FileOpen (the file cannot be opened); repeatable\n"
         "  --without ENTRY        the host lacks the entry (its name in\n"
         "                         host/talmor_entries.inc, or its ordinal), as an\n"
         "                         older release would; repeatable\n"
         "  --refuse-delivery      the host's delivery step does not take the file\n"
         "  --write-limit N        the host's writes fail past N bytes of a file, as on\n"
         "                         a full disk (also \"writeLimit\" in the register data)\n";
}

}  // namespace harness
