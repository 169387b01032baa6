// The document list's entries and what is done with them apart from the host:
// blank collapsing, the comparisons and sort orders, and the index of the
// listed documents' keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace merdal {

// One listed document.
struct DocumentListEntry {
  char number[17];         // documentNumber: vNumber or dNumber by register
  char contractor[101];    // contractorName; its row shows it with its blanks collapsed
  double grossValue;       // in currency units
  char issueDateText[13];  // display form of issueDate
  std::int32_t documentKey;
  std::int32_t secondKey;
  std::int16_t marked;  // 1 marked by the user, 0 not
};

// A listed document's identity.
struct DocumentKeys {
  std::int32_t documentKey;
  std::int32_t secondKey;
};

// The keys of the listed entries, sorted, so that each document of the
// export's register scan is looked up without walking the list.
struct ListedKeys {
  DocumentKeys* keys;  // null when not built
  std::int32_t size;

  // false when there was no memory for it; the index is then empty.
  bool build(const DocumentListEntry* entries, std::int32_t count);
  bool contains(DocumentKeys k) const;
  void release();

  // Where build() takes its keys' block from: new[] without throwing, or null.
  // Tests put in their own to see the lookup without an index.
  static DocumentKeys* (*allocate)(std::size_t count);
};

// Turns every run of blanks (0x20 only) into one blank, in place; a leading or
// trailing run stays as one blank. Returns `text`.
char* CollapseBlanks(char* text);

// Ascending by number, byte by byte as unsigned bytes; a prefix sorts first.
int CompareNumbers(const DocumentListEntry& a, const DocumentListEntry& b);
// Marked entries before unmarked ones.
int CompareMarks(const DocumentListEntry& a, const DocumentListEntry& b);

// Orders the entries by `before` (number or marks first); equal entries keep
// their order.
using EntryOrder = bool (*)(const DocumentListEntry&, const DocumentListEntry&);
void sortEntries(DocumentListEntry* entries, std::int32_t count, EntryOrder before);
bool byNumber(const DocumentListEntry& a, const DocumentListEntry& b);
// The same as sortEntries(entries, count, byNumber), with less reading of
// the entries: the sort compares their numbers' first bytes, held apart.
void sortByNumber(DocumentListEntry* entries, std::int32_t count);
bool marksFirst(const DocumentListEntry& a, const DocumentListEntry& b);

}  // namespace merdal
