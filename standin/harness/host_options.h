// The command-line options that set up the stand-in host, shared by the
// programs that run the plug-in in it (merdal-host and merdal-terminal):
// parsed here once for both, each program adding its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/talmor_ordinals.h"
#include "standin/talmor/control.h"

namespace harness {

// --fail SERVICE[@N]: the N-th call of the host's service in the run fails
// as the host reports a failure (talmor::failCall).
struct FailedCall {
  host::Ordinal entry;
  unsigned n = 1;
};

struct HostOptions {
  std::string plugin;     // empty: where the build left it
  std::string fixture;    // register data (JSON)
  std::string directory;  // the host's folder: merdal.ini, DOWODY.TXT, outbox/
  std::int32_t apiVersion = 0x70;
  std::optional<std::int16_t> documentRecordSize = host::kDocumentRecordSize;
  std::optional<std::int16_t> itemRecordSize = host::kItemRecordSize;
  bool refuseDelivery = false;              // the delivery step does not take the file
  std::optional<std::uint64_t> writeLimit;  // the host's writes fail past this many bytes of a file
  std::vector<FailedCall> failures;         // --fail
  std::vector<std::uint16_t> closedTables;  // --close-table: gone once the plug-in has started
  std::vector<unsigned> lackedEntries;      // --without: ordinals the host lacks
  bool keepState = false;                   // a folder not made by the program, used as it is
  bool help = false;
  bool version = false;

  talmor::Config config() const;
};

// The stand-in host as the options set it up before the plug-in connects:
// its tables, the delivery step, the calls that are to fail (counted from
// here), and the register data of `fixture` (none when it is empty), whose
// write limit --write-limit overrides. False with the reason.
bool setUpHost(const HostOptions& options, const std::string& fixture, std::string& error);
// What the options change once the plug-in has started: the tables closed.
void afterStart(const HostOptions& options);

// The services --fail takes, by the names the usage gives.
std::optional<host::Ordinal> failingService(const std::string& name);
// "SERVICE" or "SERVICE@N" (N from 1); false with the reason.
bool parseFailure(const std::string& text, FailedCall& failure, std::string& error);
// --without's entry: a name of the host interface or its ordinal, not the
// one imported at load time; false with the reason.
bool parseLackedEntry(const std::string& text, unsigned& ordinal, std::string& error);
// --close-table's tables: 44 or 45; false with the reason.
bool parseClosedTable(const std::string& text, std::uint16_t& table, std::string& error);
// The name --fail gives the service.
const char* failingServiceName(host::Ordinal entry);
// As the usage names it: "HostRealloc@2".
std::string failureText(const FailedCall& failure);

// A decimal, octal or 0x number, the whole text, within the range of long long.
bool parseNumber(const std::string& text, long long& value);
bool fitsInt32(long long value);

enum class Taken { No, Yes, Error };

// A program's own option: takes argv[i] (and its value, moving i past it),
// or says No; Error with the reason in `error`.
using OwnOption = std::function<Taken(int argc, const char* const* argv, int& i, std::string& error)>;

// The command line: the host's options (--plugin, --fixture, --dir,
// --api-version, --tspr-size, --tspr-dok-size, --refuse-delivery, --write-limit,
// --fail, --close-table, --without), --keep-state, --help (-h) and --version, and whatever
// `own` takes; anything else is an unknown option. False with the reason.
bool parseArguments(int argc, const char* const* argv, HostOptions& options, const OwnOption& own, std::string& error);

// The lines of a usage text that describe the host's options; `fixtureNote`
// (whole lines) goes under --fixture, `folderNote` under --dir.
std::string hostOptionsUsage(const char* fixtureNote, const char* folderNote);

}  // namespace harness
