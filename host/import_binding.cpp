// Binding of host entries on their first call, and the report of an entry the
// running host lacks.
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "host/host_api.h"
#include "host/host_values.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "support/format_check.h"
#include "support/mazovia.h"
#include "support/messages.h"

extern "C" {
// Laid out by host/import_table.S.
extern void* merdalImportSlots[];
extern const unsigned char merdalImportThunks[];
extern const unsigned char merdalImportStubs[];
extern const unsigned char merdalFallbackStubs[];
void* merdalResolveImport(unsigned index);
}

namespace host {
namespace {

platform::Module hostCore;
const char* callerDescription = "";

// Entry n of the fallback table: takes n 32-bit arguments, returns 0.
void* FallbackStub(int n) { return const_cast<unsigned char*>(merdalFallbackStubs + 16 * n); }

template <class R>
R zeroValue() {
  if constexpr (!std::is_void_v<R>) return R{};
}

// A fallback of each typed entry's own signature: it takes the entry's
// arguments and returns the entry's zero value.
namespace fallback {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_FALLBACK_##kind(name, result, params)
#define TALMOR_FALLBACK_STDCALL(name, result, params) \
  result MERDAL_STDCALL name params { return zeroValue<result>(); }
#define TALMOR_FALLBACK_CDECL(name, result, params) \
  result MERDAL_CDECL name params { return zeroValue<result>(); }
#define TALMOR_FALLBACK_THISCALL(name, result, params) \
  result MERDAL_THISCALL name params { return zeroValue<result>(); }
#define TALMOR_FALLBACK_VARIADIC(name, result, params) \
  result MERDAL_CDECL name(TALMOR_STRIP(params), ...) { return zeroValue<result>(); }
#define TALMOR_FALLBACK_HOSTSLOT(name, result, params)
#define TALMOR_FALLBACK_LOADTIME(name, result, params)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
}  // namespace fallback

constexpr std::uintptr_t kEntries[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_ORDINAL_##kind(ordinal)
#define TALMOR_ORDINAL_STDCALL(ordinal) ordinal,
#define TALMOR_ORDINAL_CDECL(ordinal) ordinal,
#define TALMOR_ORDINAL_VARIADIC(ordinal) ordinal,
#define TALMOR_ORDINAL_THISCALL(ordinal) ordinal,
#define TALMOR_ORDINAL_HOSTSLOT(ordinal) ordinal,
#define TALMOR_ORDINAL_LOADTIME(ordinal)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
};
static_assert(std::size(kEntries) == kSlotCount);

// What an abandoned slot holds. Only a caller that bypasses the plug-in's own
// checks reaches it (the host, through a thunk); the call must not proceed.
[[noreturn]] void abandonedCall() { platform::raiseMissingProcedure(); }

void* const kFallbacks[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_FALLBACK_ADDRESS_##kind(name)
#define TALMOR_FALLBACK_ADDRESS_STDCALL(name) reinterpret_cast<void*>(&fallback::name),
#define TALMOR_FALLBACK_ADDRESS_CDECL(name) reinterpret_cast<void*>(&fallback::name),
#define TALMOR_FALLBACK_ADDRESS_VARIADIC(name) reinterpret_cast<void*>(&fallback::name),
#define TALMOR_FALLBACK_ADDRESS_THISCALL(name) reinterpret_cast<void*>(&fallback::name),
// The host's own dialog operations: their signatures are not the plug-in's to
// know, so no fallback can be of their size; a missing one is abandoned.
#define TALMOR_FALLBACK_ADDRESS_HOSTSLOT(name) reinterpret_cast<void*>(&abandonedCall),
#define TALMOR_FALLBACK_ADDRESS_LOADTIME(name)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
};
static_assert(std::size(kFallbacks) == kSlotCount);

const ImportTable kPluginTable{merdalImportSlots,
                               merdalImportThunks,
                               merdalImportStubs,
                               kEntries,
                               kFallbacks,
                               kSlotCount,
                               reinterpret_cast<void*>(&abandonedCall)};

// Converts a report text into the Windows code page when the host can. The
// conversion is itself a host entry: it is looked up here without a report of
// its own, so a host that lacks it gets the text unconverted instead of a
// report about the report.
void convertForPlatform(std::string& text) {
  const ImportTable& t = kPluginTable;
  const auto i = static_cast<std::size_t>(Slot::ConvertCodePage);
  if (!isBound(t, i)) {
    void* f = platform::procAddress(hostCore, t.entries[i]);
    if (!f) return;
    t.slots[i] = f;
  }
  if (t.slots[i] == t.abandoned) return;
  ConvertCodePage(text.data(), text.c_str(), kCodePageMazovia, kCodePageWindows);
}

}  // namespace

int ignoreAll = 0;

void setCoreModule(platform::Module core) { hostCore = core; }
void setCallerDescription(const char* description) { callerDescription = description ? description : ""; }
platform::Module coreModule() { return hostCore; }

const ImportTable& pluginImports() { return kPluginTable; }

// The fallback table's entries take 0 to 14 32-bit arguments (56 bytes).
constexpr unsigned kMostFallbackArguments = 14;

// Used only for a table whose entries have no typed fallback (a generated
// one): every entry of the plug-in's own table has a fallback of its own
// signature, or is abandoned.
int ChooseFallback(std::uintptr_t entry) {
  // Below 0x10000 an entry is an ordinal, as the procedure lookup tells them
  // from names. An ordinal says nothing of its arguments; the rule reads its
  // last two decimal digits as their size in bytes, as a name's digits are
  // read below, and gives 99 entry 0, which also serves an entry whose caller
  // removes the arguments itself. Any other size is not whole 32-bit
  // arguments, or more than the table has: none fits.
  if (entry < 0x10000) {
    const unsigned r = entry % 100;
    if (r == 99) return 0;
    if (r % 4 == 0 && r <= 4 * kMostFallbackArguments) return static_cast<int>(r / 4);
    return -1;
  }
  // A name as a stdcall name is decorated carries the size of its arguments
  // in bytes after its last at sign ("_Name@12"). A name without that size
  // is one whose caller removes the arguments: entry 0.
  const char* name = reinterpret_cast<const char*>(entry);
  const char* at = std::strrchr(name, '@');
  if (!at || at[1] < '0' || at[1] > '9') return 0;
  // From 4 x 15 bytes on no entry fits, whatever digits follow: the count
  // stops there, so a long run of digits cannot overflow it.
  constexpr unsigned long kTooMany = 4 * (kMostFallbackArguments + 1);
  unsigned long bytes = 0;
  for (const char* p = at + 1; *p >= '0' && *p <= '9'; ++p) {
    bytes = bytes * 10 + static_cast<unsigned long>(*p - '0');
    if (bytes >= kTooMany) bytes = kTooMany;
  }
  const unsigned long n = bytes / 4;
  return n <= kMostFallbackArguments ? static_cast<int>(n) : -1;
}

bool BindingErrorDialog(std::uintptr_t entry, const char* moduleText) {
  if (ignoreAll) return true;

  char path[300];
  if (!moduleText) {
    moduleText = platform::modulePath(platform::ownModule(), path, sizeof path) ? path : messages::kUnknownModule;
  }
  char ordinalText[16];
  const char* entryText = ordinalText;
  if (entry < 0x10000)
    std::snprintf(ordinalText, sizeof ordinalText, "%u", static_cast<unsigned>(entry));
  else
    entryText = reinterpret_cast<const char*>(entry);

  static constexpr const char* kFormat = messages::kMissingEntry.text;
  // Formed in full: a long module path or entry name is never cut.
  const int length = format_check::formatInto(nullptr, 0, kFormat, moduleText, entryText, callerDescription);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  format_check::formatInto(text.data(), text.size() + 1, kFormat, moduleText, entryText, callerDescription);
  std::string caption = messages::kMissingEntry.box.caption;

  // The platform box has no highlight: the marks become blanks.
  for (char& c : text)
    if (c == '\x01') c = ' ';
  for (char& c : text)
    if (c == '\x02') c = ' ';
  convertForPlatform(text);
  convertForPlatform(caption);

  // Task-modal, with the error icon, Abort, Retry and Ignore.
  constexpr unsigned kBoxStyle = messages::kMissingEntry.box.flags;
  constexpr int kRetry = 4, kIgnore = 5;
  int answer;
  do {
    answer = platform::messageBox(text.c_str(), caption.c_str(), kBoxStyle);
  } while (answer == kRetry);
  if (answer != kIgnore) return false;
  ignoreAll = 1;
  return true;
}

void ResolveHostImport(const ImportTable& t, std::size_t i) {
  if (void* f = platform::procAddress(hostCore, t.entries[i])) {
    t.slots[i] = f;
    return;
  }
  if (!BindingErrorDialog(t.entries[i], nullptr)) {
    t.slots[i] = t.abandoned;
    return;
  }
  if (t.fallbacks && t.fallbacks[i]) {
    t.slots[i] = t.fallbacks[i];
    return;
  }
  const int n = ChooseFallback(t.entries[i]);
  t.slots[i] = n >= 0 ? FallbackStub(n) : t.abandoned;
}

bool bindQuietly(Slot s) {
  const ImportTable& t = kPluginTable;
  const auto i = static_cast<std::size_t>(s);
  if (!isBound(t, i)) {
    void* f = platform::procAddress(hostCore, t.entries[i]);
    if (!f) return false;
    t.slots[i] = f;
  }
  return t.slots[i] != t.abandoned;
}

void* bindSlot(const ImportTable& t, std::size_t i) {
  if (!isBound(t, i)) {
    try {
      ResolveHostImport(t, i);
    } catch (...) {
      t.slots[i] = t.abandoned;  // the report could not be formed
    }
  }
  return t.slots[i];
}

}  // namespace host

// The stubs' way in: binds the slot and says where the pending call goes. A
// call that cannot go on is handed to the host's translator as an exception.
extern "C" void* merdalResolveImport(unsigned index) {
  const host::ImportTable& t = host::pluginImports();
  void* target = host::bindSlot(t, index);
  if (target == t.abandoned) platform::raiseMissingProcedure();
  return target;
}
