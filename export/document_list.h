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
#include "export/list_entries.h"
#include "export/records.h"
#include "host/host_types.h"

namespace merdal {

// The list control addresses rows with a signed 16-bit index.
inline constexpr std::int32_t kMaxListedDocuments = 32767;
// The list block's first room, in entries, and its growth when a larger
// block cannot be had.
inline constexpr std::int32_t kEntriesStep = 100;

class CZrobListeDokumentow;
class RegisterScan;

// The plug-in's slots 0, 1 and 12 of the table, called by the host with the
// host's own signatures (the object as a plain pointer). They never let an
// exception out: a host call abandoned inside them is remembered on the
// object and the neutral value is returned.
void* MERDAL_THISCALL deletingDestructorSlot(void* self, host::u32 flags);
host::i32 MERDAL_THISCALL handleKeySlot(void* self, host::u16 key, host::u16 kind);
void* MERDAL_THISCALL getRowTextSlot(void* self, host::i32 row, host::i32 unused);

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
  // filters are normalised in place by the first call that reaches them and
  // stay so.
  bool IsRejected(const SalesDocumentRecord& document);
  // false when an entry has the document's two keys.
  bool IsNotListed(const SalesDocumentRecord& document) const;

  // What the host calls through slots 1 and 12 while dialog 1002 runs.
  host::i32 HandleKey(host::u16 key, host::u16 kind);
  void* GetRowText(host::i32 row);

  // The host abandoned the run with an exception of its own and is unwinding
  // over it, so none of the run's own C++ unwinding happens. The closings, in
  // the order the run's own way out takes them: every scan begun and not
  // ended (endOpenScans); the callback objects of dialog 1002 made and not
  // destroyed, the last made first (destroyOpenCallbacks); then
  // (abandonedByHost) the export file closed and DOWODY.TXT removed unless it
  // was to be kept, the list block back through the host's allocator, and
  // the object's host part destroyed. Each is taken off before the host is
  // asked to close it: what the host was inside of when it gave up is not
  // called again (nor HostFree on a block whose HostRealloc had not come
  // back: the block may be gone or half moved), and when the host gives up
  // once more inside one of them, calling them again does the rest. A host
  // service that cannot be bound without the missing-entry box is not
  // called. Never throw.
  void endOpenScans();
  void destroyOpenCallbacks();
  void abandonedByHost();

  // The scans begun and not ended, for RegisterScan.
  RegisterScan*& openScans() { return openScans_; }
  // A callback object made in `storage`, and one about to be destroyed.
  void callbackMade(void* storage);
  void callbackDestroyed(void* storage);

  const ExportOptions& options() const { return options_; }
  std::int32_t count() const { return count_; }
  const DocumentListEntry* entries() const { return entries_; }
  void* exportFile() const { return exportFile_; }
  void setExportFile(void* file) { exportFile_ = file; }
  // Whether DOWODY.TXT is on the disk and goes when the export ends.
  void setExportFileToRemove(bool remove) { exportFileToRemove_ = remove; }
  bool exportFileToRemove() const { return exportFileToRemove_; }

 private:
  friend void* MERDAL_THISCALL deletingDestructorSlot(void* self, host::u32 flags);
  friend host::i32 MERDAL_THISCALL handleKeySlot(void* self, host::u16 key, host::u16 kind);
  friend void* MERDAL_THISCALL getRowTextSlot(void* self, host::i32 row, host::i32 unused);

  bool GrowEntries();
  bool ShrinkEntries();
  void release();
  void destroyBase();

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
  bool filtersNormalised_;   // by the first IsRejected that reached the filters
  bool abandoned_;           // a host call inside a slot was abandoned during dialog 1002
  bool inAllocator_;         // a HostRealloc of the list block has not come back yet
  bool exportFileToRemove_;  // DOWODY.TXT made by this export and not to be kept
  bool baseDestroyed_;       // the host's part of the object destroyed, or being destroyed
  RegisterScan* openScans_;  // the innermost scan begun and not ended
  void* callbacks_[2];       // the callback objects' storage, made and not destroyed, in order
  int callbackCount_;

  static void checkLayout();
};

static_assert(std::is_standard_layout_v<CZrobListeDokumentow>);

}  // namespace merdal
