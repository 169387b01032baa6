// The host's sales register data, for the runner and the tests.
#pragma once

#include <cstdint>
#include <string>

#include "standin/talmor/control.h"
#include "standin/talmor/register/register_store.h"

namespace talmor {

// Loads register data from a fixture file (JSON); false with the reason.
TALMOR_API bool loadRegisters(const std::string& path, std::string& error);
TALMOR_API bool loadRegistersText(const std::string& json, std::string& error);
// Reads a fixture file as loadRegisters() does and keeps nothing of it: a
// check of the input before anything is changed.
TALMOR_API bool checkRegisters(const std::string& path, std::string& error);

// The store behind tables 44 and 45 and the scans.
TALMOR_API reg::RegisterStore& registers();

// From now on (until the next reset) FormatVatRate gives `text` for `code`
// instead of the VAT table's text, as another host's table may: any bytes, at
// most 259 of them written.
TALMOR_API void setVatRateText(std::int16_t code, const std::string& text);

}  // namespace talmor
