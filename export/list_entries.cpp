#include "export/list_entries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace merdal {
namespace {

bool keysBefore(const DocumentKeys& a, const DocumentKeys& b) {
  return a.documentKey != b.documentKey ? a.documentKey < b.documentKey : a.secondKey < b.secondKey;
}

}  // namespace

char* CollapseBlanks(char* text) {
  // Nothing moves before the first two blanks in a row; from the second one
  // on, a blank that follows a blank is left out.
  char* write = text;
  while (*write && !(write[0] == ' ' && write[1] == ' ')) ++write;
  if (!*write) return text;
  ++write;
  for (const char* read = write; *read; ++read)
    if (!(*read == ' ' && write[-1] == ' ')) *write++ = *read;
  *write = 0;
  return text;
}

int CompareNumbers(const DocumentListEntry& a, const DocumentListEntry& b) {
  // Byte by byte up to the zero or the end of the room: the zero sorts
  // before every byte, so a number that is a prefix of another comes first.
  for (std::size_t i = 0; i < sizeof a.number; ++i) {
    const auto p = static_cast<unsigned char>(a.number[i]);
    const auto q = static_cast<unsigned char>(b.number[i]);
    if (p != q) return p < q ? -1 : 1;
    if (p == 0) return 0;
  }
  return 0;
}

int CompareMarks(const DocumentListEntry& a, const DocumentListEntry& b) { return b.marked - a.marked; }

bool byNumber(const DocumentListEntry& a, const DocumentListEntry& b) { return CompareNumbers(a, b) < 0; }
bool marksFirst(const DocumentListEntry& a, const DocumentListEntry& b) { return CompareMarks(a, b) < 0; }

// Moves every entry to its place: order[k] is where the entry for position k
// is now. Each cycle is followed once, an entry held aside at its start;
// order ends as the identity.
template <class At>
void applyOrder(DocumentListEntry* entries, std::int32_t count, At&& at) {
  for (std::int32_t start = 0; start < count; ++start) {
    if (at(start) == start) continue;
    const DocumentListEntry held = entries[start];
    std::int32_t k = start;
    while (at(k) != start) {
      const std::int32_t from = at(k);
      entries[k] = entries[from];
      at(k) = k;
      k = from;
    }
    entries[k] = held;
    at(k) = k;
  }
}

// An order that already holds (every entry marked, the marked ones still in
// number order) costs one pass instead of a sort. Entries are large, so the
// sort orders their positions and then moves each entry once. Without memory
// for the positions the entries are sorted in place.
void sortEntries(DocumentListEntry* entries, std::int32_t count, EntryOrder before) {
  if (std::is_sorted(entries, entries + count, before)) return;
  std::int32_t* order = new (std::nothrow) std::int32_t[static_cast<std::size_t>(count)];
  if (!order) {
    std::stable_sort(entries, entries + count, before);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order, order + count,
                   [&](std::int32_t a, std::int32_t b) { return before(entries[a], entries[b]); });
  applyOrder(entries, count, [&](std::int32_t k) -> std::int32_t& { return order[k]; });
  delete[] order;
}

namespace {

// A number's first eight bytes as one big-endian word, those after its zero
// as zeros, beside its entry's position: words compare as CompareNumbers
// compares those bytes, so the sort reads the entries themselves only where
// two numbers share their first eight bytes.
struct NumberPrefix {
  std::uint64_t word;
  std::int32_t at;
};

NumberPrefix prefixOf(const DocumentListEntry& e, std::int32_t at) {
  std::uint64_t word = 0;
  bool ended = false;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto c = static_cast<unsigned char>(e.number[i]);
    ended = ended || c == 0;
    word = word << 8 | (ended ? 0u : c);
  }
  return {word, at};
}

}  // namespace

void sortByNumber(DocumentListEntry* entries, std::int32_t count) {
  if (std::is_sorted(entries, entries + count, byNumber)) return;
  NumberPrefix* order = new (std::nothrow) NumberPrefix[static_cast<std::size_t>(count)];
  if (!order) {
    sortEntries(entries, count, byNumber);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) order[i] = prefixOf(entries[i], i);
  // Equal numbers by their positions: the order they had.
  std::sort(order, order + count, [&](const NumberPrefix& a, const NumberPrefix& b) {
    if (a.word != b.word) return a.word < b.word;
    if (const int c = CompareNumbers(entries[a.at], entries[b.at]); c != 0) return c < 0;
    return a.at < b.at;
  });
  applyOrder(entries, count, [&](std::int32_t k) -> std::int32_t& { return order[k].at; });
  delete[] order;
}

DocumentKeys* (*ListedKeys::allocate)(std::size_t count) = [](std::size_t count) {
  return new (std::nothrow) DocumentKeys[count];
};

bool ListedKeys::build(const DocumentListEntry* entries, std::int32_t count) {
  release();
  if (count <= 0) return true;
  keys = allocate(static_cast<std::size_t>(count));
  if (!keys) return false;
  for (std::int32_t i = 0; i < count; ++i) keys[i] = {entries[i].documentKey, entries[i].secondKey};
  std::sort(keys, keys + count, [](const DocumentKeys& x, const DocumentKeys& y) { return keysBefore(x, y); });
  size = count;
  return true;
}

bool ListedKeys::contains(DocumentKeys k) const {
  return std::binary_search(keys, keys + size, k,
                            [](const DocumentKeys& x, const DocumentKeys& y) { return keysBefore(x, y); });
}

void ListedKeys::release() {
  delete[] keys;
  keys = nullptr;
  size = 0;
}

}  // namespace merdal
