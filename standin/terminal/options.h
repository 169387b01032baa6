// merdal-terminal's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace term {

struct Options {
  bool help = false;
  std::string fixture;                // register data (JSON); empty: the sample beside the sources
  std::uint16_t reg = 805;            // the register shown first
  std::string directory = ".";        // the host's folder: merdal.ini, DOWODY.TXT, outbox/
  std::string plugin;                 // empty: where the build left it
  std::int32_t apiVersion = 0x70;
  std::optional<std::int16_t> documentRecordSize = 980;
  std::optional<std::int16_t> itemRecordSize = 298;
  bool refuseDelivery = false;
};

const char* usage();
// False with the reason in `error`.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

}  // namespace term
