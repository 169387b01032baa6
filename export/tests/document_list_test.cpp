// The parts of the document list that need no host: blank collapsing, the two
// sort orders and the index of listed keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "export/list_entries.h"

namespace {

using merdal::DocumentListEntry;

TEST(CollapseBlanks, EveryRunOfBlanksBecomesOne) {
  const struct {
    const char* text;
    const char* collapsed;
  } cases[] = {
      {"", ""},
      {"ABC", "ABC"},
      {" ", " "},
      {"     ", " "},
      {"  ABC   DEF  ", " ABC DEF "},  // leading and trailing runs stay as one blank
      {"Kawa  mielona   250 g", "Kawa mielona 250 g"},
      {"a b c", "a b c"},
      {"\t\ta\t\tb\t\t", "\t\ta\t\tb\t\t"},  // tabs are not blanks
      {"a \t  b", "a \t b"},
      {" \t ", " \t "},
      {"x  ", "x "},
      {"  x", " x"},
      {"\x8F\x8F  \xFF\xFF", "\x8F\x8F \xFF\xFF"},  // only 0x20 counts
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.text);
    EXPECT_EQ(merdal::CollapseBlanks(buffer), buffer);
    EXPECT_STREQ(buffer, c.collapsed) << "from \"" << c.text << "\"";
  }
}

TEST(CollapseBlanks, StopsAtTheZeroAndEndsTheText) {
  char buffer[] = "a   b\0   c";
  merdal::CollapseBlanks(buffer);
  EXPECT_STREQ(buffer, "a b");
  EXPECT_EQ(std::string(buffer + 5, 5), std::string("\0   c", 5)) << "nothing past the old zero is touched";
}

DocumentListEntry entry(const std::string& number, std::int16_t marked = 0) {
  DocumentListEntry e{};
  std::memcpy(e.number, number.data(), std::min(number.size(), sizeof e.number));
  e.marked = marked;
  return e;
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareNumbers, UnsignedBytesAndPrefixFirst) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"FV 1/2016", "FV 1/2016", 0},
      {"", "", 0},
      {"FV 1", "FV 10", -1},  // a prefix sorts first
      {"", "A", -1},
      {"FV 2", "FV 10", 1},  // byte by byte, not by value
      {"Z", "\x8F", -1},     // Mazovia letters above ASCII: unsigned
      {"\x7F", "\x80", -1},
      {"\xFF", "\x01", 1},
      {"a", "B", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(merdal::CompareNumbers(entry(c.a), entry(c.b))), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(merdal::CompareNumbers(entry(c.b), entry(c.a))), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(CompareNumbers, NumberFillingItsRoomEndsThere) {
  // 17 bytes without a zero; what follows belongs to the contractor.
  DocumentListEntry a = entry(std::string(17, 'N'));
  DocumentListEntry b = a;
  std::strcpy(a.contractor, "AAA");
  std::strcpy(b.contractor, "ZZZ");
  EXPECT_EQ(merdal::CompareNumbers(a, b), 0);
  EXPECT_LT(merdal::CompareNumbers(entry(std::string(16, 'N')), a), 0);
}

TEST(CompareNumbers, SortsAList) {
  std::vector<DocumentListEntry> list;
  for (const char* n : {"FV 7/2016", "FV 2/2016", "\x8F 1", "FV 10/2016", "FV 2/2016", "A"}) list.push_back(entry(n));
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return merdal::CompareNumbers(a, b) < 0; });
  std::vector<std::string> numbers;
  for (const auto& e : list) numbers.emplace_back(e.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"A", "FV 10/2016", "FV 2/2016", "FV 2/2016", "FV 7/2016", "\x8F 1"}));
}

// Shuffled numbers with repeats: the entries come out in number order, each
// one whole and once, equal numbers in the order they had; by sortEntries and
// by sortByNumber alike. Among the numbers: ones that share their first eight
// bytes or more, prefixes of others, bytes above 0x7F, 17 bytes without a
// zero, and bytes after the zero that are no part of the number.
TEST(SortEntries, OrdersByNumberKeepingEqualOnesInTheirOrder) {
  const std::string numbers[] = {"FV 1/2016",
                                 "FV 10/2016",
                                 "FV 10/2015",
                                 "FV 2/2016",
                                 "FV 12345/2016",
                                 "FV 12345/2017",
                                 "FV 1234",
                                 "FV 12345",
                                 "",
                                 "A",
                                 "\x8F 1",
                                 "\x7F",
                                 "FV 1/\x80",
                                 std::string(17, 'N'),
                                 std::string(16, 'N'),
                                 std::string(16, 'N') + "A",
                                 std::string("FV 1\0zz", 7),
                                 std::string("FV 12345\0x", 10)};
  const std::size_t kinds = std::size(numbers);
  for (const bool prefixed : {false, true}) {
    for (const std::int32_t count : {0, 1, 2, 7, 300}) {
      std::vector<DocumentListEntry> list;
      std::uint32_t seed = 12345;
      for (std::int32_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        DocumentListEntry e = entry("");
        const std::string& n = numbers[seed / 65536 % kinds];
        std::memcpy(e.number, n.data(), n.size());
        e.documentKey = i;  // where it was
        e.grossValue = i * 1.5;
        list.push_back(e);
      }
      std::vector<DocumentListEntry> expected = list;
      std::stable_sort(expected.begin(), expected.end(), merdal::byNumber);
      if (prefixed)
        merdal::sortByNumber(list.data(), count);
      else
        merdal::sortEntries(list.data(), count, merdal::byNumber);
      ASSERT_EQ(list.size(), expected.size());
      for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(std::memcmp(list[i].number, expected[i].number, sizeof list[i].number), 0) << i;
        EXPECT_EQ(list[i].documentKey, expected[i].documentKey) << prefixed << " " << i;
        EXPECT_EQ(list[i].grossValue, expected[i].grossValue) << i;
      }
    }
  }
}

TEST(SortEntries, MarkedFirstInTheirNumberOrder) {
  std::vector<DocumentListEntry> list{entry("1", 0), entry("2", 1), entry("3", 0), entry("4", 1), entry("5", 1)};
  merdal::sortEntries(list.data(), static_cast<std::int32_t>(list.size()), merdal::marksFirst);
  std::string order;
  for (const auto& e : list) order += e.number;
  EXPECT_EQ(order, "24513");
}

TEST(CompareMarks, MarkedBeforeUnmarked) {
  const DocumentListEntry marked = entry("B", 1), unmarked = entry("A", 0);
  EXPECT_LT(merdal::CompareMarks(marked, unmarked), 0);
  EXPECT_GT(merdal::CompareMarks(unmarked, marked), 0);
  EXPECT_EQ(merdal::CompareMarks(marked, entry("C", 1)), 0) << "the number plays no part";
  EXPECT_EQ(merdal::CompareMarks(unmarked, entry("C", 0)), 0);

  std::vector<DocumentListEntry> list{entry("1", 0), entry("2", 1), entry("3", 0), entry("4", 1), entry("5", 1)};
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return merdal::CompareMarks(a, b) < 0; });
  const auto firstUnmarked = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.marked == 0; });
  EXPECT_EQ(firstUnmarked - list.begin(), 3);
  EXPECT_TRUE(std::all_of(firstUnmarked, list.end(), [](const auto& e) { return e.marked == 0; }));
}

TEST(ListedKeys, FindsOnlyBothKeysTogether) {
  std::vector<DocumentListEntry> list;
  const merdal::DocumentKeys keys[] = {{107, 2107}, {102, 2102}, {-5, 7}, {107, 1}, {9, 1009}, {102, 2102}};
  for (const auto& k : keys) {
    DocumentListEntry e = entry("X");
    e.documentKey = k.documentKey;
    e.secondKey = k.secondKey;
    list.push_back(e);
  }
  merdal::ListedKeys index{nullptr, 0};
  ASSERT_TRUE(index.build(list.data(), static_cast<std::int32_t>(list.size())));
  for (const auto& k : keys) EXPECT_TRUE(index.contains(k)) << k.documentKey << "/" << k.secondKey;
  const merdal::DocumentKeys absent[] = {{107, 2102}, {102, 2107}, {2107, 107}, {-5, -7}, {0, 0}, {9, 1}};
  for (const auto& k : absent) EXPECT_FALSE(index.contains(k)) << k.documentKey << "/" << k.secondKey;

  ASSERT_TRUE(index.build(list.data(), 1)) << "built again from a shorter list";
  EXPECT_TRUE(index.contains({107, 2107}));
  EXPECT_FALSE(index.contains({102, 2102}));
  index.release();
  EXPECT_FALSE(index.contains({107, 2107}));
}

}  // namespace
