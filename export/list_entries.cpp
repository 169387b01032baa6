#include "export/list_entries.h"

#include <algorithm>
#include <cstddef>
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
  // order[k] is where the entry for position k is now; follow each cycle.
  for (std::int32_t start = 0; start < count; ++start) {
    if (order[start] == start) continue;
    const DocumentListEntry held = entries[start];
    std::int32_t at = start;
    while (order[at] != start) {
      const std::int32_t from = order[at];
      entries[at] = entries[from];
      order[at] = at;
      at = from;
    }
    entries[at] = held;
    order[at] = at;
  }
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
  std::sort(keys, keys + count, keysBefore);
  size = count;
  return true;
}

bool ListedKeys::contains(DocumentKeys k) const { return std::binary_search(keys, keys + size, k, keysBefore); }

void ListedKeys::release() {
  delete[] keys;
  keys = nullptr;
  size = 0;
}

}  // namespace merdal
