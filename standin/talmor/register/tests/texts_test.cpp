#include "standin/talmor/register/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "host/host_values.h"
#include "standin/talmor/register/tests/mazovia_text.h"
#include "support/mazovia.h"

namespace talmor::reg {
namespace {

std::string normalized(std::string s) {
  NormalizeForSearch(s.data());
  return s;
}

TEST(NormalizeForSearch, FoldsEveryPolishLetterAndAsciiCase) {
  const struct {
    const char* utf8;
    const char* folded;
  } cases[] = {
      {"ąĄ", "AA"},
      {"ćĆ", "CC"},
      {"ęĘ", "EE"},
      {"łŁ", "LL"},
      {"ńŃ", "NN"},
      {"óÓ", "OO"},
      {"śŚ", "SS"},
      {"źŹ", "ZZ"},
      {"żŻ", "ZZ"},
      {"Zażółć gęślą jaźń", "ZAZOLC GESLA JAZN"},
      {"abc xyz ABC 09 -.,:", "ABC XYZ ABC 09 -.,:"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized(mz(c.utf8)), c.folded) << c.utf8;
}

TEST(NormalizeForSearch, OtherBytesAndLengthStay) {
  std::string raw;
  for (int b = 1; b < 256; ++b) raw += static_cast<char>(b);
  const std::string folded = normalized(raw);
  ASSERT_EQ(folded.size(), raw.size());
  EXPECT_EQ(normalized(folded), folded) << "a normalised text stays as it is";
  std::set<unsigned char> letters;
  for (const auto& l : mazovia::kLetters)
    if (l.code != U'«' && l.code != U'»') letters.insert(l.mazovia);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if ((b < 'a' || b > 'z') && !letters.count(b)) {
      EXPECT_EQ(folded[i], raw[i]) << "byte " << int(b);
    }
  }
  std::string empty;
  NormalizeForSearch(empty.data());
  NormalizeForSearch(nullptr);
}

TEST(ConvertCodePage, MazoviaToWindows1250) {
  constexpr auto kMazovia = host::kCodePageMazovia, kWindows = host::kCodePageWindows;
  const std::string letters = mz("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ Ab1");
  const std::string windows = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF Ab1";
  char out[64];
  ConvertCodePage(out, letters.c_str(), kMazovia, kWindows);
  EXPECT_EQ(std::string(out), windows);

  std::string inPlace = letters;
  ConvertCodePage(inPlace.data(), inPlace.data(), kMazovia, kWindows);
  EXPECT_EQ(inPlace, windows);

  const std::pair<int, int> others[] = {
      {kMazovia, kMazovia}, {kWindows, kMazovia}, {0, kWindows}, {kWindows, kWindows}};
  for (const auto& [from, to] : others) {
    ConvertCodePage(out, letters.c_str(), from, to);
    EXPECT_EQ(std::string(out), letters) << from << " to " << to;
  }
}

}  // namespace
}  // namespace talmor::reg
