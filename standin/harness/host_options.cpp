#include "standin/harness/host_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace harness {

talmor::Config HostOptions::config() const {
  talmor::Config c;
  c.apiVersion = apiVersion;
  c.documentRecordSize = documentRecordSize;
  c.itemRecordSize = itemRecordSize;
  return c;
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
}  // namespace

Taken takeHostOption(int argc, const char* const* argv, int& i, HostOptions& o, std::string& error) {
  const std::string a = argv[i];
  if (a == "--refuse-delivery") {
    o.refuseDelivery = true;
    return Taken::Yes;
  }
  const bool path = a == "--plugin" || a == "--fixture" || a == "--dir";
  if (!path && a != "--api-version" && a != "--tspr-size" && a != "--tspr-dok-size" && a != "--write-limit")
    return Taken::No;
  if (i + 1 >= argc) {
    error = a + " needs a value";
    return Taken::Error;
  }
  const std::string v = argv[++i];
  long long n = 0;
  bool ok = !v.empty();
  if (a == "--plugin")
    o.plugin = v;
  else if (a == "--fixture")
    o.fixture = v;
  else if (a == "--dir")
    o.directory = v;
  else if (a == "--api-version")
    ok = parseNumber(v, n) && fitsInt32(n), o.apiVersion = static_cast<std::int32_t>(n);
  else if (a == "--write-limit")
    ok = parseNumber(v, n) && n >= 0, o.writeLimit = static_cast<std::uint64_t>(n);
  else
    ok = parseSize(v, a == "--tspr-size" ? o.documentRecordSize : o.itemRecordSize);
  if (ok) return Taken::Yes;
  error = "bad value for " + a + ": " + v;
  return Taken::Error;
}

std::string hostOptionsUsage(const char* fixtureNote, const char* folderNote) {
  return std::string("  --fixture FILE         the register data (JSON)\n") + fixtureNote +
         "  --dir DIR              the host's folder: merdal.ini, DOWODY.TXT, outbox/\n" + folderNote +
         "  --plugin PATH          the plug-in (default: where the build left it)\n"
         "  --api-version N        the host's interface version (default 0x70)\n"
         "  --tspr-size N|none     record size of table 44 (default 980; none: no table)\n"
         "  --tspr-dok-size N|none record size of table 45 (default 298)\n"
         "  --refuse-delivery      the host's delivery step does not take the file\n"
         "  --write-limit N        the host's writes fail past N bytes of a file, as on\n"
         "                         a full disk (also \"writeLimit\" in the register data)\n";
}

}  // namespace harness
