// The stand-in host's VAT table and money arithmetic. Amounts are doubles
// holding the amount x 10,000, as in the host's records.
//
// VAT codes:
//   code  text  rate
//   0     "23"  23%
//   1     "8"    8%
//   2     "5"    5%
//   3     "0"    0%
//   5     "zw"   0%  exempt
//   8     "oo"   0%  reverse charge
//   9     "np"   0%  not subject to VAT
//   any other code: unknown, empty text, 0%
#pragma once

#include <cstdint>
#include <string_view>

namespace talmor::reg {

struct VatRate {
  std::string_view text;
  int percent;
};

// The table row of a code; an unknown code gives {"", 0}.
VatRate vatRate(std::int16_t code);

// Writes the code's text into a 260-byte destination (at most 259 bytes and
// the zero byte).
void FormatVatRate(char* destination, std::int16_t code);

// Mode host::kGrossFromNetByRate: net x (100 + rate) / 100. Any other mode returns the amount
// unchanged. NaN and infinities pass through the arithmetic.
double GrossFromNet(std::int32_t mode, std::int16_t code, double net);

// Rounds to a multiple of `unit` stored units, halves away from zero: with
// unit host::kRoundToGrosze an amount x 10,000 becomes whole grosze. NaN, infinities, a unit
// below 1, and amounts too large to carry a fraction are returned unchanged.
double RoundAmount(double amount, std::int32_t unit);

}  // namespace talmor::reg
