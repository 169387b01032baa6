// The stand-in host's control interface: what the runner and the tests set up
// and read back. The host services themselves are reached by ordinal only;
// this interface is exported by name, for programs built with the stand-in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "host/host_values.h"
#include "host/talmor_ordinals.h"
#include "standin/talmor/register/facts.h"

#if defined(_WIN32)
#if defined(TALMOR_BUILDING)
#define TALMOR_API __declspec(dllexport)
#else
#define TALMOR_API __declspec(dllimport)
#endif
#else
#define TALMOR_API __attribute__((visibility("default")))
#endif

namespace talmor {

// A message the host showed: caption, text and flags, bytes as given
// (Mazovia, with the host's markup bytes).
struct Message {
  std::uint64_t seq = 0;  // order among everything the host showed
  std::string service;    // "ShowMessage", "ShowMessageF", "ShowError", "RunBuiltinDialog"
  std::string caption;
  std::string text;
  unsigned flags = 0;
  // Compares what was shown, not when.
  bool operator==(const Message& o) const {
    return service == o.service && caption == o.caption && text == o.text && flags == o.flags;
  }
};

struct Config {
  std::int32_t apiVersion = 0x70;
  // Record sizes of tables 44 and 45; nullopt: the host has no such table.
  std::optional<std::int16_t> documentRecordSize = host::kDocumentRecordSize;
  std::optional<std::int16_t> itemRecordSize = host::kItemRecordSize;
  std::string iniDirectory = ".";  // where "merdal.ini" lives
  // Files are opened in the process's current directory, as the host does;
  // delivered files are copied here.
  std::string outboxDirectory = facts::kOutbox;
};

// The next number in the order of what the host shows.
TALMOR_API std::uint64_t nextShown();

// Resets the host: tables, messages, scripts, counters, fault injection.
TALMOR_API void reset(const Config& config = {});
TALMOR_API const Config& config();

// Tables: a descriptor of any record size, or none.
TALMOR_API void setTable(host::u16 table, std::optional<std::int16_t> recordSize);
TALMOR_API host::TableDescriptor* table(host::u16 table);

// The host's own command handler of table 44: it records every command it gets
// and returns the chosen result.
using Command = host::RegisterCommandCall;
TALMOR_API std::vector<Command>& commands();
TALMOR_API void setCommandResult(std::int32_t result);
// The n-th command from now on (1 = the next) that the host's own handler
// gets gives up once it is recorded, with the host's own exception (see
// abandonAt); n 0: none.
TALMOR_API void giveUpInCommandHandler(unsigned n);
TALMOR_API host::RegisterCommandHandler hostCommandHandler();

// SetTableOption calls, in order: the descriptor and the option.
struct TableOption {
  host::TableDescriptor* descriptor;
  std::int32_t option;
  bool operator==(const TableOption&) const = default;
};
TALMOR_API std::vector<TableOption>& tableOptions();

// Messages shown so far, in order.
TALMOR_API std::vector<Message>& messages();
// Called as each message is shown (an interactive host waits for its user
// there; for the notice dialog, host::kInstallNoticeDialog, it may queue the flag to leave).
TALMOR_API std::function<void(const Message&)>& messageShown();

// The notice dialog (host::kInstallNoticeDialog): each run takes the next flag value to leave (none: the
// flag is left as it was).
TALMOR_API std::deque<std::optional<std::int16_t>>& builtinDialogAnswers();

// The host's translator: structured exceptions it was handed.
TALMOR_API std::vector<unsigned>& translatedExceptions();

// The host's error handling giving the plug-in up: the n-th call (1 = the
// next) of the entry from now on ends, before the service does anything, with
// an exception of the host's own, raised inside the service (RaiseException
// with kHostExceptionCode on Windows; natively the same dispatch over the
// host's own exception chain, see support/exception_chain.h), for
// catchHostException to catch outside the plug-in. n 0: never. Calls made
// from inside a dialog count too (the plug-in's callbacks reach the host
// through its dispatch members and call its dialog services): the dialog
// runs under a registration of the host's own (runDialogFrame).
inline constexpr unsigned kHostExceptionCode = 0xE054414Cu;
TALMOR_API void abandonAt(unsigned ordinal, unsigned n);
inline void abandonAt(host::Ordinal entry, unsigned n) { abandonAt(host::ordinalOf(entry), n); }
// The same call raises instead a notice of the host's, a continuable
// exception (kHostNoticeCode) that catchHostException's handler resumes on
// the search pass: the service then goes on as if nothing had happened.
inline constexpr unsigned kHostNoticeCode = 0xE054414Eu;
TALMOR_API void noticeAt(unsigned ordinal, unsigned n);
inline void noticeAt(host::Ordinal entry, unsigned n) { noticeAt(host::ordinalOf(entry), n); }
// After the give-up abandonAt chose, the n-th call of this entry from then
// on gives up as well: the host raising once more inside what the plug-in
// does while the host unwinds it.
TALMOR_API void thenAbandonAt(unsigned ordinal, unsigned n);
inline void thenAbandonAt(host::Ordinal entry, unsigned n) { thenAbandonAt(host::ordinalOf(entry), n); }
// Notices raised and resumed since the reset.
TALMOR_API unsigned noticesResumed();
// Calls of the entry counted since the reset, as abandonAt counts them.
TALMOR_API unsigned hostCalls(unsigned ordinal);
inline unsigned hostCalls(host::Ordinal entry) { return hostCalls(host::ordinalOf(entry)); }
// Runs f as the host's command loop runs a command: an exception of the
// host's own raised inside it ends f and is caught here, outside the plug-in.
// The catch is a registration of the host's on the thread's exception chain:
// it takes its exception on the search pass and unwinds every registration
// inside it, calling each handler with the unwinding flag (RtlUnwind on
// Windows, the host's own unwind natively), the plug-in's among them, then
// jumps back here; `unwind` false: a host that comes back without unwinding
// them, only cutting the chain back to its own registration. The code
// caught, or nullopt when f returned.
TALMOR_API std::optional<unsigned> catchHostException(const std::function<void()>& f, bool unwind = true);

// Makes the host lack an entry, as an older release would, until the next
// reset().
TALMOR_API void removeEntry(unsigned ordinal);
inline void removeEntry(host::Ordinal entry) { removeEntry(host::ordinalOf(entry)); }

// A service failing as the host reports a failure, by the entry: the n-th
// call of it from now on (1 = the next) gives GetTableDescriptor's null (the
// table cannot be reached at that moment), HostRealloc's null (no memory; the
// old block stays) or FileOpen's null handle. Repeatable, for other calls;
// until the next reset. False for an entry that has no such failure here.
TALMOR_API bool failCall(host::Ordinal entry, unsigned n);
// The host closes the table: from now on GetTableDescriptor gives null for it
// (the host's own descriptor, table(), stays, and the host delivers its
// commands as before), until the next reset.
TALMOR_API void closeTable(host::u16 table);

// Memory: the n-th HostRealloc from now on fails (1 = the next one), and the
// count - 1 after it; n 0 never.
TALMOR_API void failAllocation(unsigned n, unsigned count = 1);
// The n-th HostRealloc from now on (1 = the next) that moves a block gives
// up, with the host's own exception (see abandonAt), once it has freed the
// old block: the caller's block is gone, the new one the host's.
TALMOR_API void giveUpInReallocAfterMove(unsigned n);
TALMOR_API std::size_t liveBlocks();                       // blocks not given back yet
TALMOR_API std::vector<std::uint32_t>& allocationSizes();  // sizes asked of HostRealloc, in order

// Files: FileOpen fails while set (the null handle alone: the report the host
// gives of a file it really cannot open is not shown); DeliverFile refuses
// while set.
TALMOR_API void failFileOpen(bool fail);
TALMOR_API void refuseDelivery(bool refuse);
struct Delivery {
  std::int32_t kind;
  std::string name;
  std::string bytes;  // the file as delivered; empty while the bytes are not kept
};
// Whether a delivery keeps the file's bytes in its record (until the next
// reset; on by default). Off, the host holds no copy of a delivered file in
// its memory, for measuring what the plug-in's own memory comes to.
TALMOR_API void keepDeliveredBytes(bool keep);
TALMOR_API std::vector<Delivery>& deliveries();
// Every call of the delivery step, taken or not, in order; a taken one is the
// next of deliveries().
struct DeliveryAttempt {
  enum class Outcome {
    Taken,
    Refused,         // refuseDelivery(true)
    FileUnreadable,  // the file to deliver cannot be read
    OutboxFailed,    // the copy cannot be placed in the outbox
  };
  std::uint64_t seq = 0;  // order among everything the host showed
  std::int32_t kind = 0;
  std::string name;
  Outcome outcome = Outcome::Taken;
  std::string reason;  // the system's words, for FileUnreadable and OutboxFailed
};
TALMOR_API std::vector<DeliveryAttempt>& deliveryAttempts();
TALMOR_API unsigned openFiles();  // FileOpen handles not closed yet

// Writes fail after `bytes` bytes (until the next reset; nullopt: no limit), as
// on a full disk: a file opened with FileOpen takes that many bytes, the
// FilePrintf that would take it past them writes nothing and fails (-1), and
// so does every later one of that file, which FileClose then cannot finish.
TALMOR_API void limitWrites(std::optional<std::uint64_t> bytes);

// What FilePrintf answers for a text it wrote (until the next reset): the
// bytes it put in the file, each "\n" as CR LF in text mode (the default);
// the bytes as formatted, each "\n" one, as a C library's fprintf counts in
// text mode; or 0, as a host that counts nothing.
enum class PrintedCount { FileBytes, Formatted, Zero };
TALMOR_API void countPrintedAs(PrintedCount count);

// A host whose FileClose loses the end of a file and says nothing (one that
// writes in place, whose last write failed unseen): every file written anew
// keeps only its first `bytes` bytes once closed (until the next reset;
// nullopt: the whole file).
TALMOR_API void closeKeepsOnly(std::optional<std::uint64_t> bytes);

// Every FileClose of a file opened for writing, in order. A file written anew
// that cannot be finished (a write or the close failed, or it cannot take its
// name) is removed, and so is the file of that name it was to replace: what
// the name held is gone as a file opened with "w" would have lost it, so that
// nothing older is delivered in its place.
struct FileClosing {
  std::uint64_t seq = 0;  // order among everything the host showed
  std::string name;
  bool finished = true;       // the file holds all that was written to it, under its name
  bool replaced = false;      // finished, in the place of a file of that name
  std::string reason;         // not finished: why
  bool olderRemoved = false;  // not finished: the file it was to replace is removed
  std::string olderLeft;      // not finished: why the file it was to replace is still there
};
TALMOR_API std::vector<FileClosing>& fileClosings();

// WDialogBase: calls of the host's own operations (slots 2-11 and 13-31).
struct DialogOpCall {
  unsigned ordinal;
  void* object;
  std::int32_t a, b;
};
TALMOR_API std::vector<DialogOpCall>& dialogOpCalls();
// Calls slot `slot` of a dialog object's table, as the host's engine would;
// nullopt when the plug-in abandoned the call (a structured exception, which
// the host's translator has seen).
TALMOR_API std::optional<std::int32_t> callDialogSlot(void* object, unsigned slot, std::int32_t a, std::int32_t b);
TALMOR_API unsigned liveCallbacks();  // MakeCallback objects not destroyed yet
// MakeCallback (made) and DestroyCallback of a live object, in order, by the
// storage the plug-in gave; until the next reset.
struct CallbackEvent {
  bool made;
  void* storage;
};
TALMOR_API std::vector<CallbackEvent>& callbackEvents();
TALMOR_API unsigned liveDialogBases();  // constructed and not destructed

// The Mazovia bytes of a host text, in UTF-8 for showing.
TALMOR_API std::string toUtf8(const std::string& mazovia);

}  // namespace talmor
