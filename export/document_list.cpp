#include "export/document_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "export/export_writer.h"
#include "export/register_scan.h"
#include "host/host_api.h"
#include "host/host_values.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "resources/dialog_templates.h"
#include "support/bounded_text.h"
#include "support/messages.h"

namespace merdal {
namespace {

constexpr int kMarkedMark = 0xAF;    // » in the display code page
constexpr int kUnmarkedMark = 0xAE;  // «

// An entry's text as its row shows it: a bounded copy with each byte below
// 0x20 a blank. Returns `out`.
template <std::size_t N>
char* copyShown(char (&out)[N], const char (&text)[N]) {
  std::size_t i = 0;
  for (; i + 1 < N && text[i]; ++i) out[i] = static_cast<unsigned char>(text[i]) < 0x20 ? ' ' : text[i];
  out[i] = 0;
  return out;
}

template <class F>
void* code(F* f) {
  return reinterpret_cast<void*>(f);
}

// The object's table: the plug-in's three slots and, in every other slot, the
// plug-in's thunk of the host's own operation, in the host's order.
void* const* pluginTable() {
  using host::Slot;
  using host::thunk;
  static void* const table[32] = {
      code(&deletingDestructorSlot), code(&handleKeySlot),         thunk(Slot::WDialogBaseOp2),
      thunk(Slot::WDialogBaseOp3),   thunk(Slot::WDialogBaseOp4),  thunk(Slot::WDialogBaseOp5),
      thunk(Slot::WDialogBaseOp6),   thunk(Slot::WDialogBaseOp7),  thunk(Slot::WDialogBaseOp8),
      thunk(Slot::WDialogBaseOp9),   thunk(Slot::WDialogBaseOp10), thunk(Slot::WDialogBaseOp11),
      code(&getRowTextSlot),         thunk(Slot::WDialogBaseOp13), thunk(Slot::WDialogBaseOp14),
      thunk(Slot::WDialogBaseOp15),  thunk(Slot::WDialogBaseOp16), thunk(Slot::WDialogBaseOp17),
      thunk(Slot::WDialogBaseOp18),  thunk(Slot::WDialogBaseOp19), thunk(Slot::WDialogBaseOp20),
      thunk(Slot::WDialogBaseOp21),  thunk(Slot::WDialogBaseOp22), thunk(Slot::WDialogBaseOp23),
      thunk(Slot::WDialogBaseOp24),  thunk(Slot::WDialogBaseOp25), thunk(Slot::WDialogBaseOp26),
      thunk(Slot::WDialogBaseOp27),  thunk(Slot::WDialogBaseOp28), thunk(Slot::WDialogBaseOp29),
      thunk(Slot::WDialogBaseOp30),  thunk(Slot::WDialogBaseOp31),
  };
  return table;
}

// A host callback object that binds one of WDialogBase's dispatch members to
// the list object, in storage of its own; destroyed with this wrapper.
class HostCallback {
 public:
  HostCallback(CZrobListeDokumentow& list, host::Slot member) : list_(list) {
    host::MakeCallback(storage_, &list, host::thunk(member));
    list_.callbackMade(storage_);
  }
  HostCallback(const HostCallback&) = delete;
  HostCallback& operator=(const HostCallback&) = delete;
  ~HostCallback() {
    list_.callbackDestroyed(storage_);
    try {
      host::DestroyCallback(storage_);
    } catch (...) {
      // An abandoned DestroyCallback: the host keeps the callback.
    }
  }

  // The value for RunDialog, from slot 1 of the callback object's table;
  // false when the host built no callback there.
  bool value(std::intptr_t& out) {
    void* const* table;
    std::memcpy(&table, storage_, sizeof table);
    if (!table || !table[1]) return false;
    using Value = std::intptr_t(MERDAL_THISCALL*)(void*);
    out = reinterpret_cast<Value>(table[1])(storage_);
    return true;
  }

 private:
  CZrobListeDokumentow& list_;
  alignas(void*) unsigned char storage_[2 * sizeof(void*)]{};
};

}  // namespace

// ---- the object's life ----

CZrobListeDokumentow::CZrobListeDokumentow() {
  // The fields are set after the base part: its constructor installs the
  // host's table, which this object's table then replaces.
  host::WDialogBaseConstruct(this);
  table_ = pluginTable();
  entries_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  std::memset(&options_, 0, sizeof options_);
  rowText_[0] = 0;
  exportFile_ = nullptr;
  listed_ = {nullptr, 0};
  filtersNormalised_ = false;
  abandoned_ = false;
  inAllocator_ = false;
  exportFileToRemove_ = false;
  baseDestroyed_ = false;
  openScans_ = nullptr;
  callbacks_[0] = callbacks_[1] = nullptr;
  callbackCount_ = 0;
}

CZrobListeDokumentow::~CZrobListeDokumentow() {
  try {
    release();
  } catch (...) {
  }
  try {
    destroyBase();
  } catch (...) {
  }
}

// Marked first, so that a destructor the host gives up inside is not called
// again on the host's unwind.
void CZrobListeDokumentow::destroyBase() {
  if (baseDestroyed_) return;
  baseDestroyed_ = true;
  host::WDialogBaseDestruct(this);
}

void CZrobListeDokumentow::callbackMade(void* storage) {
  if (callbackCount_ < 2) callbacks_[callbackCount_++] = storage;
}

void CZrobListeDokumentow::callbackDestroyed(void* storage) {
  for (int i = callbackCount_; i-- > 0;)
    if (callbacks_[i] == storage) {
      for (int j = i; j + 1 < callbackCount_; ++j) callbacks_[j] = callbacks_[j + 1];
      callbacks_[--callbackCount_] = nullptr;
      return;
    }
}

void CZrobListeDokumentow::release() {
  listed_.release();
  if (!entries_) return;
  DocumentListEntry* block = entries_;
  entries_ = nullptr;  // cleared first, so an abandoned HostFree frees nothing twice
  count_ = 0;
  capacity_ = 0;
  host::HostFree(block);
}

void CZrobListeDokumentow::endOpenScans() {
  try {
    RegisterScan::endOpen(openScans_);
  } catch (...) {
  }
}

void CZrobListeDokumentow::destroyOpenCallbacks() {
  try {
    if (callbackCount_ == 0 || !host::bindQuietly(host::Slot::DestroyCallback)) return;
    while (callbackCount_ > 0) {
      void* storage = callbacks_[callbackCount_ - 1];
      callbackDestroyed(storage);
      host::DestroyCallback(storage);
    }
  } catch (...) {
  }
}

void CZrobListeDokumentow::abandonedByHost() {
  listed_.release();
  try {
    if (void* file = exportFile_; file && host::bindQuietly(host::Slot::FileClose)) {
      exportFile_ = nullptr;
      host::FileClose(file);
    }
    if (exportFileToRemove_ && !exportFile_) {
      exportFileToRemove_ = false;
      platform::deleteFile(kExportFileName);
    }
    if (entries_ && !inAllocator_ && host::bindQuietly(host::Slot::HostFree)) release();
    if (!baseDestroyed_ && host::bindQuietly(host::Slot::WDialogBaseDestruct)) destroyBase();
  } catch (...) {
  }
}

void CZrobListeDokumentow::checkLayout() {
  // The table first, as the host's class has it, then the fields in order.
  static_assert(offsetof(CZrobListeDokumentow, table_) == 0);
  static_assert(offsetof(CZrobListeDokumentow, entries_) == sizeof(void*));
  static_assert(offsetof(CZrobListeDokumentow, count_) == 2 * sizeof(void*));
  static_assert(offsetof(CZrobListeDokumentow, capacity_) == offsetof(CZrobListeDokumentow, count_) + 4);
  static_assert(offsetof(CZrobListeDokumentow, options_) == offsetof(CZrobListeDokumentow, capacity_) + 4);
  static_assert(offsetof(CZrobListeDokumentow, rowText_) ==
                offsetof(CZrobListeDokumentow, options_) + sizeof(ExportOptions));
  static_assert(offsetof(CZrobListeDokumentow, exportFile_) >= offsetof(CZrobListeDokumentow, rowText_) + 256);
  // On 32-bit x86, as the host sees it.
  constexpr bool x86 = sizeof(void*) == 4;
  static_assert(!x86 || offsetof(CZrobListeDokumentow, options_) == 16);
  static_assert(!x86 || offsetof(CZrobListeDokumentow, rowText_) == 124);
  static_assert(!x86 || offsetof(CZrobListeDokumentow, exportFile_) == 380);
}

void* MERDAL_THISCALL deletingDestructorSlot(void* object, host::u32 flags) {
  auto* self = static_cast<CZrobListeDokumentow*>(object);
  try {
    self->~CZrobListeDokumentow();
    if (flags & 1) host::HostDelete(self);
  } catch (...) {
    // The object is gone; an abandoned HostDelete leaves its storage to the host.
  }
  return self;
}

host::i32 MERDAL_THISCALL handleKeySlot(void* object, host::u16 key, host::u16 kind) {
  auto* self = static_cast<CZrobListeDokumentow*>(object);
  try {
    return self->HandleKey(key, kind);
  } catch (...) {
    self->abandoned_ = true;
    return 0;
  }
}

void* MERDAL_THISCALL getRowTextSlot(void* object, host::i32 row, host::i32) {
  auto* self = static_cast<CZrobListeDokumentow*>(object);
  try {
    return self->GetRowText(row);
  } catch (...) {
    self->abandoned_ = true;
    self->rowText_[0] = 0;
    return row == -1 ? nullptr : self->rowText_;
  }
}

host::i32 CZrobListeDokumentow::AskExportOptions() { return merdal::AskExportOptions(options_); }

// ---- the list ----

// The first block has room for 100 entries, the second for 200, and each
// later one for four times the room, or for as many entries as the list can
// hold where that is less, and always for 100 more: a long list is copied a
// few times instead of once per hundred entries, and the blocks before a
// block four times as large add up to a third of it (doubling, to all of it).
// When so large a block cannot be had, 100 entries more will do.
bool CZrobListeDokumentow::GrowEntries() {
  if (count_ < capacity_) return true;
  const std::int32_t step = capacity_ + kEntriesStep;
  const std::int32_t factor = capacity_ < 2 * kEntriesStep ? 2 : 4;
  const std::int32_t larger = std::max(step, std::min(factor * capacity_, kMaxListedDocuments));
  const auto bytes = [](std::int32_t entries) {
    return static_cast<host::u32>(static_cast<std::size_t>(entries) * sizeof(DocumentListEntry));
  };
  std::int32_t room = larger;
  inAllocator_ = true;
  void* block = host::HostRealloc(entries_, bytes(room));
  if (!block && larger > step) {
    room = step;
    block = host::HostRealloc(entries_, bytes(room));
  }
  inAllocator_ = false;
  if (!block) {
    host::show(messages::kAllocationFailed, messages::kPluginName);
    return false;
  }
  entries_ = static_cast<DocumentListEntry*>(block);
  capacity_ = room;
  return true;
}

bool CZrobListeDokumentow::ShrinkEntries() {
  const auto bytes = static_cast<host::u32>(static_cast<std::size_t>(count_) * sizeof(DocumentListEntry));
  inAllocator_ = true;
  void* block = host::HostRealloc(entries_, bytes);
  inAllocator_ = false;
  if (!block) {
    host::show(messages::kAllocationFailed, messages::kPluginName);
    return false;
  }
  entries_ = static_cast<DocumentListEntry*>(block);
  capacity_ = count_;
  return true;
}

bool CZrobListeDokumentow::IsRejected(const SalesDocumentRecord& document) {
  if (document.documentKey() == 0 || document.secondKey() == 0) return true;
  const FieldText<doc::issueDate> date(document.issueDate());
  if (host::CompareDates(date, options_.dateFrom) < 0) return true;
  if (host::CompareDates(date, options_.dateTo) > 0) return true;

  // The filters are normalised in place, once, and stay so; "Opcje" was
  // stored before and keeps them as typed.
  if (!filtersNormalised_) {
    host::NormalizeForSearch(options_.nameFilter);
    host::NormalizeForSearch(options_.addressFilter);
    host::NormalizeForSearch(options_.symbolFilter);
    filtersNormalised_ = true;
  }

  // A field is normalised only when its filter asks for something: an empty
  // filter passes every document.
  const auto fails = [](std::string_view field, char* copy, std::size_t room, const char* filter,
                        std::size_t filterRoom) {
    if (filter[0] == 0) return false;
    const std::string_view wanted = text::inRoom(filter, filterRoom);
    text::copy(copy, room, field);
    host::NormalizeForSearch(copy);
    return text::inRoom(copy, room).find(wanted) == std::string_view::npos;
  };
  // The copies hold 108, 52 and 20 bytes. The name (room 101) and the symbol
  // (room 17) fit whole; the address (room 65) is cut after 51 bytes on
  // purpose: the address filter searches only that much of it, and a wider
  // copy would let through documents that it turns away.
  char name[108], address[52], symbol[20];
  if (fails(document.contractorName(), name, sizeof name, options_.nameFilter, sizeof options_.nameFilter)) return true;
  if (fails(document.contractorAddress(), address, sizeof address, options_.addressFilter,
            sizeof options_.addressFilter))
    return true;
  if (fails(document.contractorSymbol(), symbol, sizeof symbol, options_.symbolFilter, sizeof options_.symbolFilter))
    return true;
  return false;
}

bool CZrobListeDokumentow::IsNotListed(const SalesDocumentRecord& document) const {
  const DocumentKeys wanted{document.documentKey(), document.secondKey()};
  if (listed_.keys) return !listed_.contains(wanted);
  // No index (not built yet, or no memory for it): walk the list.
  for (std::int32_t i = 0; i < count_; ++i)
    if (entries_[i].documentKey == wanted.documentKey && entries_[i].secondKey == wanted.secondKey) return false;
  return true;
}

host::i32 CZrobListeDokumentow::BuildList(host::u16 reg) {
  host::TableDescriptor* descriptor = host::GetTableDescriptor(host::kDocumentTable);
  if (!descriptor || !descriptor->currentRecord) {
    host::show(messages::kDiskErrorInList);
    return 1;
  }
  const SalesDocumentRecord document(descriptor->currentRecord);

  RegisterScan scan(openScans_);
  host::PrepareRegisterKey(reg, &descriptor, scan.key(), 0);
  if (scan.begin(descriptor, reg)) {
    while (scan.next()) {
      if (IsRejected(document)) continue;
      if (count_ == kMaxListedDocuments) {
        // The list control cannot address more rows: keep the first ones.
        host::show(messages::kTooManyDocuments, messages::kPluginName);
        break;
      }
      if (!GrowEntries()) break;  // its message is shown; keep what was gathered

      DocumentListEntry& entry = entries_[count_];
      std::memset(&entry, 0, sizeof entry);
      text::copy(entry.number, documentNumber(document, reg));
      text::copy(entry.contractor, document.contractorName());  // collapsed for the rows shown
      host::FormatDate(entry.issueDateText, FieldText<doc::issueDate>(document.issueDate()));
      entry.issueDateText[sizeof entry.issueDateText - 1] = 0;
      entry.grossValue = listAmount(document.grossValue());
      entry.documentKey = document.documentKey();
      entry.secondKey = document.secondKey();
      entry.marked = 0;
      ++count_;
    }
  }
  scan.end();
  sortByNumber(entries_, count_);
  return 0;
}

host::i32 CZrobListeDokumentow::KeepMarked() {
  sortEntries(entries_, count_, marksFirst);
  std::int32_t marked = 0;
  while (marked < count_ && entries_[marked].marked != 0) ++marked;
  count_ = marked;
  if (count_ == 0) return 0;
  if (!ShrinkEntries()) return 0;
  sortByNumber(entries_, count_);
  // The export looks every scanned document up here; without memory for the
  // index, IsNotListed walks the list instead.
  listed_.build(entries_, count_);
  return count_;
}

// ---- dialog 1002 ----

host::i32 CZrobListeDokumentow::SelectDocuments() {
  if (count_ == 0) {
    host::show(messages::kNoMatchingDocuments);
    return 1;
  }
  alignas(4) unsigned char data[4] = {};  // the list's current row starts at 0
  abandoned_ = false;
  host::i16 code = 0;
  {
    // Destroyed in reverse order, the row callback first, also when an
    // exception leaves RunDialog.
    HostCallback keys(*this, host::Slot::WDialogBaseDispatchKey);
    HostCallback rows(*this, host::Slot::WDialogBaseDispatchRow);
    std::intptr_t keyValue = 0, rowValue = 0;
    if (!keys.value(keyValue) || !rows.value(rowValue)) return 1;
    code = host::RunDialog(resources::DialogTemplateBlock, resources::kSelectionDialogId, data, rowValue, keyValue);
  }
  if (abandoned_) return 1;
  return code == host::kClosedByOk ? 0 : 1;
}

host::i32 CZrobListeDokumentow::HandleKey(host::u16 key, host::u16 kind) {
  if (kind != host::kKeyPressKind) return 0;
  if (key != host::key::kIns && key != host::key::kCtrlIns) return 0;
  host::i16* current = host::DialogControlData(host::kListControlId);
  if (!current) return 0;  // no list control to read the row from
  const host::i32 row = *current;
  if (row < 0 || row >= count_) return 0;

  DocumentListEntry& entry = entries_[row];
  if (key == host::key::kIns) {
    entry.marked = entry.marked ? 0 : 1;
    if (row + 1 < count_) *current = static_cast<host::i16>(row + 1);
  } else {
    const std::int16_t mark = entry.marked == 1 ? 0 : 1;
    for (std::int32_t i = 0; i < count_; ++i) entries_[i].marked = mark;
  }
  constexpr host::DialogRefreshArguments redraw = host::kRedrawDialog;
  host::DialogRefresh(redraw.a, redraw.b, redraw.c);
  return host::kKeyHandled;
}

void* CZrobListeDokumentow::GetRowText(host::i32 row) {
  if (row == -1) return reinterpret_cast<void*>(static_cast<std::intptr_t>(count_));
  rowText_[0] = 0;
  if (row < 0 || row >= count_) return rowText_;
  const DocumentListEntry& e = entries_[row];
  // CR separates the row's columns: a byte below 0x20 in a text would end or
  // shift one, so it is shown as a blank. The contractor's blanks are then
  // collapsed, for the rows shown only.
  char number[sizeof e.number], contractor[sizeof e.contractor], date[sizeof e.issueDateText];
  copyShown(number, e.number);
  CollapseBlanks(copyShown(contractor, e.contractor));
  copyShown(date, e.issueDateText);
  // snprintf cuts a longer text at 255 bytes and its zero.
  const int written = std::snprintf(rowText_, sizeof rowText_, "%c\r%s\r%s\r%.2f\r%s",
                                    e.marked ? kMarkedMark : kUnmarkedMark, number, contractor, e.grossValue, date);
  if (written < 0) rowText_[0] = 0;
  return rowText_;
}

}  // namespace merdal
