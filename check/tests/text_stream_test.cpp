// merdal-check's text streams: the line ends a file or a pipe gets on Windows,
// however the text comes in calls, and where a call cuts a UTF-8 character,
// which a console's conversion must not see in halves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check/text_stream.h"

namespace {

// The pieces one after another through one carry, as the stream writes them.
std::string ended(const std::vector<std::string>& pieces) {
  std::string out;
  bool afterCr = false;
  for (const std::string& p : pieces) {
    std::string room(2 * p.size(), '?');
    out.append(room.data(), check_text::endLinesWithCrLf(p, afterCr, room.data()));
  }
  return out;
}

TEST(EndLinesWithCrLf, EveryLfNotAfterACrGetsOne) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
  };
  const Case cases[] = {
      {{""}, ""},
      {{"no line end"}, "no line end"},
      {{"a\n"}, "a\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"a\nb\nc"}, "a\r\nb\r\nc"},
      // The CSV's CR LF stays as it is, one CR; a lone CR is not a line end.
      {{"a,b\r\nc\r\n"}, "a,b\r\nc\r\n"},
      {{"a\rb\n"}, "a\rb\r\n"},
      {{"x\r\r\n"}, "x\r\r\n"},
      // A CR LF cut between two calls, a CR and an LF in calls of their own.
      {{"a\r", "\nb\n"}, "a\r\nb\r\n"},
      {{"\r", "\n", "\n"}, "\r\n\r\n"},
      {{"a", "\n"}, "a\r\n"},
      {{"a\r", "", "\n"}, "a\r\n"},
      // UTF-8 passes as it is.
      {{"Żółta │\n"}, "Żółta │\r\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& p : c.pieces) shown += "[" + p + "]";
    EXPECT_EQ(ended(c.pieces), c.want) << shown;
  }
}

// The rule a byte at a time, which the stream's word-at-a-time scan must match.
std::string plainlyEnded(const std::vector<std::string>& pieces) {
  std::string out;
  bool cr = false;
  for (const std::string& p : pieces)
    for (const char c : p) {
      if (c == '\n' && !cr) out += '\r';
      out += c;
      cr = c == '\r';
    }
  return out;
}

TEST(EndLinesWithCrLf, AnLfOrACrLfAtEveryPlaceOfAWord) {
  // Each place of the first words, for words of 4 and of 8 bytes, in one call
  // and cut just before it.
  for (std::size_t at = 0; at < 18; ++at)
    for (const std::string end : {"\n", "\r\n", "\n\n"}) {
      std::string text(18, 'x');
      text.replace(at, end.size(), end);
      text.resize(18);
      EXPECT_EQ(ended({text}), plainlyEnded({text})) << "at " << at;
      const std::vector<std::string> cut{text.substr(0, at), text.substr(at)};
      EXPECT_EQ(ended(cut), plainlyEnded(cut)) << "cut at " << at;
    }
}

TEST(EndLinesWithCrLf, AsTheRuleAByteAtATimeOnRandomTexts) {
  std::mt19937 random(25);
  const char bytes[] = {'a', '\r', '\n', '\xC5', '\xBC', ':'};
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> pieces(1 + random() % 4);
    for (std::string& p : pieces) {
      p.resize(random() % 40);
      for (char& c : p) c = bytes[random() % sizeof bytes];
    }
    ASSERT_EQ(ended(pieces), plainlyEnded(pieces)) << "round " << round;
  }
}

TEST(EndLinesWithCrLf, WritesWithinTwiceTheText) {
  // Every byte an LF, the most the rule writes, and nothing beyond it.
  std::string want;
  for (int i = 0; i < 9; ++i) want += "\r\n";
  const std::string text(9, '\n');
  std::string room(2 * text.size() + 1, '?');
  bool afterCr = false;
  const char* end = check_text::endLinesWithCrLf(text, afterCr, room.data());
  EXPECT_EQ(std::string(room.c_str(), end), want);
  EXPECT_EQ(room.back(), '?');
}

TEST(CutCharacter, HoldsBackOnlyACharacterTheTextCutsOff) {
  // Each character of one to four bytes, cut after each of its bytes.
  for (const std::string whole : {"a", "ó", "│", "文", "😀"}) {
    for (std::size_t keep = 1; keep <= whole.size(); ++keep) {
      std::string text(1, 'x');
      text.append(whole, 0, keep);
      const std::size_t want = keep == whole.size() ? 0 : keep;
      EXPECT_EQ(check_text::cutCharacter(text), want) << whole << " cut after " << keep << " bytes";
    }
  }
  EXPECT_EQ(check_text::cutCharacter(""), 0u);
  // Bytes that begin no character are the converter's to replace, not held.
  EXPECT_EQ(check_text::cutCharacter("\x80\x80\x80"), 0u);
  EXPECT_EQ(check_text::cutCharacter("a\x80\x80\x80"), 0u);
}

}  // namespace
