// The fallback given to an entry the host lacks: by an ordinal's last two
// decimal digits, or by the argument bytes after the last at sign of a name.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/import_binding.h"

namespace {

struct Case {
  const char* what;
  std::uintptr_t entry;
  int fallback;  // -1: none fits
};

std::uintptr_t named(const char* name) { return reinterpret_cast<std::uintptr_t>(name); }

TEST(ChooseFallback, ByTheLastTwoDigitsOfAnOrdinal) {
  const Case cases[] = {
      {"99: takes none", 30599, 0},
      {"00", 52300, 0},
      {"04", 20904, 1},
      {"08", 32008, 2},
      {"56: the largest", 20956, 14},
      {"57: not a multiple of 4", 52557, -1},
      {"58", 20958, -1},
      {"60: beyond the table", 20960, -1},
      {"96", 41396, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ChooseFallback(c.entry), c.fallback) << c.what;
}

TEST(ChooseFallback, ByTheBytesAfterTheLastAtSignOfAName) {
  const Case cases[] = {
      {"@12", named("_ShowMessage@12"), 3},
      {"@0", named("_HostApiVersion@0"), 0},
      {"@56", named("_Wide@56"), 14},
      {"@59: the quotient counts", named("_Odd@59"), 14},
      {"@60", named("_Wider@60"), -1},
      {"a long digit run", named("_Huge@5999"), -1},
      {"a run that wraps a 32- or 64-bit count to 8", named("_Huge@18446744073709551624"), -1},
      {"leading zeros: a small number", named("_Padded@00000000000000000000000008"), 2},
      {"no at sign", named("FilePrintf"), 0},
      {"a letter after the last at sign", named("_Entry@x12"), 0},
      {"an at sign at the end", named("Entry@"), 0},
      {"several at signs: the last one counts", named("_A@60@8"), 2},
      {"several, the last followed by a letter", named("_A@8@x"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ChooseFallback(c.entry), c.fallback) << c.what;
}

}  // namespace
