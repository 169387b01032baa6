/*
 * Checks the VAT and rounding functions against tables of codes, amounts and expected results.
 * Amounts are doubles in ten-thousandths, so 123400 stands for 12.34. Results are compared
 * exactly, without a tolerance, and NaN and the infinities are expected to pass through unchanged.
 */
#include "standin/talmor/register/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "host/host_values.h"

namespace talmor::reg {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal, NaN counting as equal to NaN.
::testing::AssertionResult same(double expected, double actual) {
  // NaN needs its own test because it is unequal to itself; infinities of the same sign already
  // compare equal.
  if ((std::isnan(expected) && std::isnan(actual)) || expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

TEST(Vat, RateTexts) {
  // A code with no rate, such as 4, -1 or 32767, gives an empty text instead of an error.
  const struct {
    std::int16_t code;
    const char* text;
  } cases[] = {{0, "23"},
               {1, "8"},
               {2, "5"},
               {3, "0"},
               {host::kVatExempt, "zw"},
               {host::kVatReverseCharge, "oo"},
               {host::kVatNotSubject, "np"},
               {4, ""},
               {-1, ""},
               {10, ""},
               {32767, ""}};
  for (const auto& c : cases) {
    // The function may use 260 bytes; the four after them must keep their 'G'.
    char out[260 + 4];
    std::memset(out, 'G', sizeof out);
    FormatVatRate(out, c.code);
    EXPECT_STREQ(out, c.text) << "code " << c.code;
    EXPECT_EQ(std::string(out + 260, 4), "GGGG");
  }
}

TEST(Vat, GrossFromNet) {
  constexpr std::int32_t kByRate = host::kGrossFromNetByRate;
  // Code 0 adds 23 percent: 123400 * 1.23 = 151782. Codes without a percentage, the unknown code 4
  // and the unknown mode 2 return the net amount as it was.
  const struct {
    std::int32_t mode;
    std::int16_t code;
    double net, gross;
  } cases[] = {
      {kByRate, 0, 123400.0, 151782.0},
      {kByRate, 1, 100000.0, 108000.0},
      {kByRate, 2, 100000.0, 105000.0},
      {kByRate, 3, 100000.0, 100000.0},
      {kByRate, host::kVatExempt, 100000.0, 100000.0},
      {kByRate, host::kVatReverseCharge, 100000.0, 100000.0},
      {kByRate, host::kVatNotSubject, 100000.0, 100000.0},
      {kByRate, 4, 100000.0, 100000.0},
      {kByRate, 0, -10000.0, -12300.0},
      {kByRate, 0, 0.0, 0.0},
      {2, 0, 100000.0, 100000.0},
      {kByRate, 0, kNaN, kNaN},
      {kByRate, 0, kInf, kInf},
      {kByRate, 0, -kInf, -kInf},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(same(c.gross, GrossFromNet(c.mode, c.code, c.net)))
        << "mode " << c.mode << " code " << c.code << " net " << c.net;
}

TEST(Money, RoundsToWholeUnitsHalfAwayFromZero) {
  constexpr std::int32_t kGrosze = host::kRoundToGrosze;
  // A unit of kRoundToGrosze rounds to multiples of 100: 123449 goes down to 123400, while 123450
  // is halfway and goes up to 123500. Negative halves move away from zero as well, so -123450
  // becomes -123500. Unit 0 leaves the amount alone, and 1e300 must survive without overflowing an
  // integer.
  const struct {
    double amount;
    std::int32_t unit;
    double rounded;
  } cases[] = {
      {123400.0, kGrosze, 123400.0},
      {123449.0, kGrosze, 123400.0},
      {123450.0, kGrosze, 123500.0},
      {123456.0, kGrosze, 123500.0},
      {-123449.0, kGrosze, -123400.0},
      {-123450.0, kGrosze, -123500.0},
      {151782.5, kGrosze, 151800.0},
      {49.999, kGrosze, 0.0},
      {50.0, kGrosze, 100.0},
      {-50.0, kGrosze, -100.0},
      {12.5, 1, 13.0},
      {-12.5, 1, -13.0},
      {123456.0, 0, 123456.0},
      {1e300, kGrosze, 1e300},
      {-1e300, kGrosze, -1e300},
      {kNaN, kGrosze, kNaN},
      {kInf, kGrosze, kInf},
      {-kInf, kGrosze, -kInf},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(same(c.rounded, RoundAmount(c.amount, c.unit))) << c.amount << " to " << c.unit;
}

}  // namespace
}  // namespace talmor::reg
