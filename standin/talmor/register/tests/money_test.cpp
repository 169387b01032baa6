#include "standin/talmor/register/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace talmor::reg {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal, NaN counting as equal to NaN.
::testing::AssertionResult same(double expected, double actual) {
  if ((std::isnan(expected) && std::isnan(actual)) || expected == actual)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

TEST(Vat, RateTexts) {
  const struct {
    std::int16_t code;
    const char* text;
  } cases[] = {{0, "23"}, {1, "8"}, {2, "5"},  {3, "0"},  {5, "zw"},    {8, "oo"},
               {9, "np"}, {4, ""},  {-1, ""}, {10, ""}, {32767, ""}};
  for (const auto& c : cases) {
    char out[260 + 4];
    std::memset(out, 'G', sizeof out);
    FormatVatRate(out, c.code);
    EXPECT_STREQ(out, c.text) << "code " << c.code;
    EXPECT_EQ(std::string(out + 260, 4), "GGGG");
  }
}

TEST(Vat, GrossFromNet) {
  const struct {
    std::int32_t mode;
    std::int16_t code;
    double net, gross;
  } cases[] = {
      {1, 0, 123400.0, 151782.0}, {1, 1, 100000.0, 108000.0}, {1, 2, 100000.0, 105000.0},
      {1, 3, 100000.0, 100000.0}, {1, 5, 100000.0, 100000.0}, {1, 8, 100000.0, 100000.0},
      {1, 9, 100000.0, 100000.0}, {1, 4, 100000.0, 100000.0}, {1, 0, -10000.0, -12300.0},
      {1, 0, 0.0, 0.0},           {2, 0, 100000.0, 100000.0}, {1, 0, kNaN, kNaN},
      {1, 0, kInf, kInf},         {1, 0, -kInf, -kInf},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(same(c.gross, GrossFromNet(c.mode, c.code, c.net)))
        << "mode " << c.mode << " code " << c.code << " net " << c.net;
}

TEST(Money, RoundsToWholeUnitsHalfAwayFromZero) {
  const struct {
    double amount;
    std::int32_t unit;
    double rounded;
  } cases[] = {
      {123400.0, 100, 123400.0},  {123449.0, 100, 123400.0},   {123450.0, 100, 123500.0},
      {123456.0, 100, 123500.0},  {-123449.0, 100, -123400.0}, {-123450.0, 100, -123500.0},
      {151782.5, 100, 151800.0},  {49.999, 100, 0.0},          {50.0, 100, 100.0},
      {-50.0, 100, -100.0},       {12.5, 1, 13.0},             {-12.5, 1, -13.0},
      {123456.0, 0, 123456.0},    {1e300, 100, 1e300},         {-1e300, 100, -1e300},
      {kNaN, 100, kNaN},          {kInf, 100, kInf},           {-kInf, 100, -kInf},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(same(c.rounded, RoundAmount(c.amount, c.unit))) << c.amount << " to " << c.unit;
}

}  // namespace
}  // namespace talmor::reg
