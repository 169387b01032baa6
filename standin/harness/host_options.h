// The command-line options that set up the stand-in host, shared by the
// programs that run the plug-in in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "standin/talmor/control.h"

namespace harness {

struct HostOptions {
  std::string plugin;     // empty: where the build left it
  std::string fixture;    // register data (JSON)
  std::string directory;  // the host's folder: merdal.ini, DOWODY.TXT, outbox/
  std::int32_t apiVersion = 0x70;
  std::optional<std::int16_t> documentRecordSize = host::kDocumentRecordSize;
  std::optional<std::int16_t> itemRecordSize = host::kItemRecordSize;
  bool refuseDelivery = false;              // the delivery step does not take the file
  std::optional<std::uint64_t> writeLimit;  // the host's writes fail past this many bytes of a file

  talmor::Config config() const;
};

// A decimal, octal or 0x number, the whole text, within the range of long long.
bool parseNumber(const std::string& text, long long& value);
bool fitsInt32(long long value);

enum class Taken { No, Yes, Error };

// Takes argv[i] (and its value, moving i past it) when it is one of the host's
// options: --plugin, --fixture, --dir, --api-version, --tspr-size,
// --tspr-dok-size, --refuse-delivery, --write-limit. Error: the reason is in `error`.
Taken takeHostOption(int argc, const char* const* argv, int& i, HostOptions& options, std::string& error);

// The lines of a usage text that describe them; `fixtureNote` (whole lines)
// goes under --fixture, `folderNote` under --dir.
std::string hostOptionsUsage(const char* fixtureNote, const char* folderNote);

}  // namespace harness
