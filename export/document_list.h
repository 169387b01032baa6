// The object that carries one export: the list of the register's documents
// that pass the options' filters, dialog 1002 in which the user marks the ones
// to send, and the filter that both the list and the export file apply.
//
// The object is a WDialogBase of the host: it begins with a pointer to a table
// of 32 operations that the host calls. Slots 0 (deleting destructor), 1
// (HandleKey) and 12 (GetRowText) are the plug-in's; every other slot is the
// plug-in's thunk of the host's own operation. No C++ virtual functions: the
// table's layout is the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "export/export_options.h"
#include "export/records.h"
#include "host/host_types.h"

namespace merdal {

// One listed document.
struct DocumentListEntry {
  char number[17];        // vNumber in register 811, dNumber otherwise
  char contractor[101];   // contractorName with its blanks collapsed
  double grossValue;      // in currency units
  char issueDateText[13]; // display form of issueDate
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
void SortEntries(DocumentListEntry* entries, std::int32_t count, EntryOrder before);
bool ByNumber(const DocumentListEntry& a, const DocumentListEntry& b);
bool MarksFirst(const DocumentListEntry& a, const DocumentListEntry& b);

// The list control addresses rows with a signed 16-bit index.
inline constexpr std::int32_t kMaxListedDocuments = 32767;
// The list block's first room, in entries, and its growth when a block of
// twice the room cannot be had.
inline constexpr std::int32_t kEntriesStep = 100;

class CZrobListeDokumentow;

// The plug-in's slots 0, 1 and 12 of the table, called by the host with the
// host's own signatures (the object as a plain pointer). They never let an
// exception out: a host call abandoned inside them is remembered on the
// object and the neutral value is returned.
void* MERDAL_THISCALL DeletingDestructorSlot(void* self, host::u32 flags);
host::i32 MERDAL_THISCALL HandleKeySlot(void* self, host::u16 key, host::u16 kind);
void* MERDAL_THISCALL GetRowTextSlot(void* self, host::i32 row, host::i32 unused);

class CZrobListeDokumentow {
 public:
  CZrobListeDokumentow();
  ~CZrobListeDokumentow();
  CZrobListeDokumentow(const CZrobListeDokumentow&) = delete;
  CZrobListeDokumentow& operator=(const CZrobListeDokumentow&) = delete;

  // Dialog 1003 on the options (see AskExportOptions): 0 accepted, 1 not.
  host::i32 AskExportOptions();
  // Lists the register's documents that pass the filter, sorted by number.
  // 1 when there is no document table, 0 otherwise (also after a failed
  // allocation, or when the list was cut at kMaxListedDocuments).
  host::i32 BuildList(host::u16 reg);
  // Dialog 1002: 0 when the user accepted it, 1 otherwise (nothing listed,
  // cancelled, or a host call abandoned while it ran).
  host::i32 SelectDocuments();

  // Keeps the marked entries, sorted by number; their count, 0 also after a
  // failure to shrink the block.
  host::i32 KeepMarked();
  // true when the document does not pass the keys, dates and filters. The
  // filters are normalised in place on the way and stay so.
  bool IsRejected(const SalesDocumentRecord& document);
  // false when an entry has the document's two keys.
  bool IsNotListed(const SalesDocumentRecord& document) const;

  // What the host calls through slots 1 and 12 while dialog 1002 runs.
  host::i32 HandleKey(host::u16 key, host::u16 kind);
  void* GetRowText(host::i32 row);

  const ExportOptions& options() const { return options_; }
  std::int32_t count() const { return count_; }
  const DocumentListEntry* entries() const { return entries_; }
  void* exportFile() const { return exportFile_; }
  void setExportFile(void* file) { exportFile_ = file; }

 private:
  friend void* MERDAL_THISCALL DeletingDestructorSlot(void* self, host::u32 flags);
  friend host::i32 MERDAL_THISCALL HandleKeySlot(void* self, host::u16 key, host::u16 kind);
  friend void* MERDAL_THISCALL GetRowTextSlot(void* self, host::i32 row, host::i32 unused);

  bool GrowEntries();
  bool ShrinkEntries();
  void release();

  // The host's view: the table, then the fields in this order.
  void* const* table_;
  DocumentListEntry* entries_;
  std::int32_t count_;
  std::int32_t capacity_;
  ExportOptions options_;
  char rowText_[256];
  void* exportFile_;
  // The plug-in's own bookkeeping.
  ListedKeys listed_;
  bool abandoned_;  // a host call inside a slot was abandoned during dialog 1002

  static void checkLayout();
};

static_assert(std::is_standard_layout_v<CZrobListeDokumentow>);

}  // namespace merdal
