#include "standin/talmor/register/money.h"

#include <cmath>

#include "host/host_values.h"
#include "support/bounded_text.h"

namespace talmor::reg {

VatRate vatRate(std::int16_t code) {
  switch (code) {
    case 0: return {"23", 23};
    case 1: return {"8", 8};
    case 2: return {"5", 5};
    case 3: return {"0", 0};
    case host::kVatExempt: return {"zw", 0};
    case host::kVatReverseCharge: return {"oo", 0};
    case host::kVatNotSubject: return {"np", 0};
    default: return {"", 0};
  }
}

void FormatVatRate(char* destination, std::int16_t code) {
  if (destination) text::copy(destination, 260, vatRate(code).text);
}

double GrossFromNet(std::int32_t mode, std::int16_t code, double net) {
  if (mode != host::kGrossFromNetByRate) return net;
  return net * (100 + vatRate(code).percent) / 100.0;
}

double RoundAmount(double amount, std::int32_t unit) {
  // From 2^53 on every double is a whole number of stored units already.
  if (!std::isfinite(amount) || unit < 1 || std::fabs(amount) >= 9007199254740992.0) return amount;
  return std::round(amount / unit) * unit;
}

}  // namespace talmor::reg
