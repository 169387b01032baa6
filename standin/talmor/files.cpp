// Files and the delivery step. Text mode ("t") writes every "\n" as CR LF on
// every platform, so a file's bytes do not depend on where the host runs.
// Only a regular file is a file here: a folder, a device or a link of the
// name is neither opened nor delivered, and nothing of it is removed; nothing
// is written through a link. A file opened to be written anew is a new file,
// renamed over the old one as it is closed, so another name of the old one (a
// hard link, a delivered copy) keeps its bytes.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/host_values.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/state.h"
#include "standin/talmor/structured_exceptions.h"
#include "support/mazovia.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace talmor {
namespace {
constexpr std::size_t kFileBufferSize = 1 << 16;

// An open file with a buffer of its own, of the size of a large line batch:
// formatted texts gather there with their CR LF already in place, and reach
// the C library (unbuffered) a whole buffer at a time, so that every write but
// the last is of the buffer's size and starts where the one before ended.
struct File {
  std::FILE* f = nullptr;
  bool text = false;
  bool write = false;
  // A file written anew is written under a name beside its own and renamed
  // over it when it is closed: whatever had the name (a file whose data
  // another name shares, a link) is replaced, not written into.
  std::string partial, name;
  std::optional<std::uint64_t> limit;              // the bytes the file may take
  PrintedCount counted = PrintedCount::FileBytes;  // FilePrintf's answer
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kFileBufferSize);
  std::size_t used = 0;
  std::uint64_t taken = 0;  // bytes given to the file so far, while it has a limit
  bool failed = false;      // a write went wrong: what follows is not written
  std::string why;          // what went wrong

  bool flush() {
    if (used && !failed) {
      errno = 0;
      failed = std::fwrite(buffer.get(), 1, used, f) != used;
      if (failed) why = errno != 0 ? std::strerror(errno) : "a write failed";
    }
    used = 0;
    return !failed;
  }
  // `n` bytes, each "\n" as CR LF in text mode; the bytes that makes, or -1.
  long put(const char* p, std::size_t n) {
    if (failed) return -1;
    const std::size_t breaks = text ? static_cast<std::size_t>(std::count(p, p + n, '\n')) : 0;
    if (!admit(n + breaks)) return -1;
    long size = 0;
    for (const char* end = p + n; p < end;) {
      const char* nl = text ? static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))
                            : nullptr;
      const std::size_t piece = static_cast<std::size_t>((nl ? nl : end) - p);
      if (!append(p, piece) || (nl && !append("\r\n", 2))) return -1;
      size += static_cast<long>(piece) + (nl ? 2 : 0);
      p += piece + (nl ? 1 : 0);
    }
    return size;
  }

  // The buffer's free room, for a text formatted in place.
  char* room() { return buffer.get() + used; }
  std::size_t roomSize() const { return kFileBufferSize - used; }
  // The `n` bytes a formatter wrote at room(), which hold no "\n" but
  // perhaps the last: made part of the buffer, that "\n" as CR LF in text
  // mode. The bytes that makes, or -1.
  long commitFormatted(std::size_t n) {
    if (failed) return -1;
    const bool lineEnd = text && n != 0 && buffer[used + n - 1] == '\n';
    if (!admit(n + (lineEnd ? 1 : 0))) return -1;
    if (!lineEnd) {
      used += n;
      return static_cast<long>(n);
    }
    used += n - 1;
    if (!append("\r\n", 2)) return -1;
    return static_cast<long>(n) + 1;
  }

 private:
  // Whether `n` bytes more fit within the file's limit; past it the file
  // fails, as a write on a full disk does.
  bool admit(std::size_t n) {
    if (!limit) return true;
    if (taken + n > *limit) {
      failed = true;
      why = "the write limit of " + std::to_string(*limit) + " bytes is reached";
      return false;
    }
    taken += n;
    return true;
  }

  // Fills the buffer before it is written, as buffered output does.
  bool append(const char* p, std::size_t n) {
    while (n > kFileBufferSize - used) {
      const std::size_t part = kFileBufferSize - used;
      std::memcpy(buffer.get() + used, p, part);
      used += part;
      if (!flush()) return false;
      p += part;
      n -= part;
    }
    std::memcpy(buffer.get() + used, p, n);
    used += n;
    return true;
  }
};
struct Files {
  bool failOpen = false;
  bool refuse = false;
  bool keepBytes = true;
  std::optional<std::uint64_t> writeLimit;
  PrintedCount printedCount = PrintedCount::FileBytes;
  std::optional<std::uint64_t> keepOnClose;
  std::set<File*> open;
  std::vector<Delivery> deliveries;
  std::vector<DeliveryAttempt> attempts;
  std::vector<FileClosing> closings;
};
Files& files() {
  static Files f;
  return f;
}

// The whole file; false when it cannot be read.
bool readWhole(const std::string& name, std::string& out) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  const auto chunk = std::make_unique<char[]>(kFileBufferSize);
  for (std::size_t n; (n = std::fread(chunk.get(), 1, kFileBufferSize, f)) > 0;) out.append(chunk.get(), n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// What the name is when it is there and not a regular file: EISDIR for a
// folder, kLink for a link, kNotAFile for anything else; 0 for a regular file
// or nothing.
constexpr int kNotAFile = -1;
constexpr int kLink = -2;
int notAFile(const char* name) {
  switch (entryKind(name)) {
    case EntryKind::Nothing:
    case EntryKind::File: return 0;
    case EntryKind::Folder: return EISDIR;
    case EntryKind::Link: return kLink;
    case EntryKind::Other: return kNotAFile;
  }
  return kNotAFile;
}

// The host reports a file it cannot open itself, in its own words and
// code page: the plug-in only learns that FileOpen gave no handle.
void reportOpenFailure(const char* name, bool write, int error) {
  const char* reason;
  switch (error) {
    case EACCES:
    case EPERM: reason = "Brak dostępu"_mz; break;
    case ENOENT: reason = write ? "Nie ma takiego folderu"_mz : "Nie ma takiego pliku"_mz; break;
    case EISDIR: reason = "To jest folder"_mz; break;
    case kNotAFile: reason = "To nie jest plik"_mz; break;
    case kLink: reason = "To jest dowiązanie, nie plik"_mz; break;
    case ENOSPC: reason = "Brak miejsca na dysku"_mz; break;
    case EROFS: reason = "Dysk tylko do odczytu"_mz; break;
    case EMFILE:
    case ENFILE: reason = "Zbyt wiele otwartych plików"_mz; break;
    default: reason = nullptr; break;
  }
  std::string text = write ? "Nie można utworzyć pliku "_mz : "Nie można otworzyć pliku "_mz;
  text.append(name).append(1, '\n');
  if (reason)
    text.append(reason);
  else
    text.append("Błąd systemu nr "_mz).append(std::to_string(error));
  showHostMessage("FileOpen", "Błąd"_mz, text, host::kPlainMessageFlags);
}

// Puts a copy of the file `name` at `target`: made under a name of its own
// and renamed over the target, so that the target never holds a
// half-written copy and the previous copy goes in one step. The copy is a
// second link to the file's data where the file system allows one (FileOpen
// then never writes through it), made beside the file: the target's folder,
// which holds a long session's kept copies, gains no name but the target's,
// since under Wine each name a folder does not hold yet costs a read of the
// whole folder. Else (no links there, or the target on another device) the
// bytes are copied to a new file beside the target. A name that is taken
// (what a delivery cut short left, or anything the user put there) is left
// as it is. False with the system's reason in `reason`.
bool placeCopy(const char* name, const std::string& target, std::string& reason) {
  std::string why;
  for (unsigned n = 0; n < 100; ++n) {
    const std::string partial = std::string(name) + ".part" + (n > 0 ? std::to_string(n) : std::string());
    std::error_code error;
    std::filesystem::create_hard_link(name, partial, error);
    if (error) {
      if (entryKind(partial) != EntryKind::Nothing) continue;
      break;
    }
    const bool placed = renameOver(partial, target, reason);
    // Delivered before and unchanged since, the target may be a link to the
    // same data already: the rename then leaves both names as they are.
    // (Asking first whether the two are one file costs more than the rename
    // under Wine.)
    if (entryKind(partial) == EntryKind::File) removeName(partial, why);
    if (placed) return true;
    break;
  }
  std::string partial;
  errno = 0;
  std::FILE* out = createBeside(target, partial);
  if (!out) {
    reason = errno != 0 ? std::strerror(errno) : "no new file can be made beside it";
    return false;
  }
  bool copied = false;
  if (std::FILE* in = std::fopen(name, "rb")) {
    const auto chunk = std::make_unique<char[]>(kFileBufferSize);
    copied = true;
    for (std::size_t n; copied && (n = std::fread(chunk.get(), 1, kFileBufferSize, in)) > 0;)
      copied = std::fwrite(chunk.get(), 1, n, out) == n;
    copied = copied && !std::ferror(in);
    std::fclose(in);
  }
  copied = std::fclose(out) == 0 && copied;
  if (copied && renameOver(partial, target, reason)) return true;
  if (!copied) reason = "the copy could not be written";
  removeName(partial, why);
  return false;
}

// How many names the file's data has; 0 when it cannot be told. (The C
// library of the Windows build always says 1.)
std::uintmax_t linkCount(const char* name) {
#if defined(_WIN32)
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok ? info.nNumberOfLinks : 0;
#else
  std::error_code error;
  const std::uintmax_t n = std::filesystem::hard_link_count(name, error);
  return error ? 0 : n;
#endif
}

// A delivered copy may share the file's data (a second link to it): before a
// file is appended to, it gets data of its own, a copy of itself put in its
// place, so that no copy changes afterwards.
void ownData(const char* name) {
  if (linkCount(name) <= 1) return;
  std::string bytes, ignored;
  if (readWhole(name, bytes)) replaceWhole(name, bytes, ignored);
}
}  // namespace

// Writes out what is buffered and closes the file; a file written anew then
// takes its name. One that cannot be finished goes, and with it the file it
// was to replace: "w" would have emptied that one as the file was opened, and
// a stale file must not pass for the new one.
bool closeFile(File* file) {
  const std::unique_ptr<File> owned(file);
  bool ok = file->flush();
  errno = 0;
  if (std::fclose(file->f) != 0 && ok) {
    ok = false;
    file->why = errno != 0 ? std::strerror(errno) : "the close failed";
  }
  FileClosing closing;
  closing.name = file->name;
  if (!file->partial.empty()) {
    std::string why;
    if (ok) {
      closing.replaced = entryKind(file->name) == EntryKind::File;
      ok = renameOver(file->partial, file->name, why);
      if (!ok) file->why = "it cannot take its name: " + why;
    }
    if (!ok) {
      removeName(file->partial, why);
      closing.replaced = false;
      if (entryKind(file->name) == EntryKind::File) {
        closing.olderRemoved = removeName(file->name, why);
        if (!closing.olderRemoved) closing.olderLeft = why;
      }
    } else if (const auto keep = files().keepOnClose) {
      std::error_code ignored;
      if (std::filesystem::file_size(file->name, ignored) > *keep)
        std::filesystem::resize_file(file->name, *keep, ignored);
    }
  }
  if (file->write) {
    closing.finished = ok;
    closing.reason = ok ? "" : file->why;
    closing.seq = nextShown();
    files().closings.push_back(std::move(closing));
  }
  return ok;
}

void failFileOpen(bool fail) { files().failOpen = fail; }
void limitWrites(std::optional<std::uint64_t> bytes) { files().writeLimit = bytes; }
void countPrintedAs(PrintedCount count) { files().printedCount = count; }
void closeKeepsOnly(std::optional<std::uint64_t> bytes) { files().keepOnClose = bytes; }
std::vector<FileClosing>& fileClosings() { return files().closings; }
void refuseDelivery(bool refuse) { files().refuse = refuse; }
void keepDeliveredBytes(bool keep) { files().keepBytes = keep; }
std::vector<Delivery>& deliveries() { return files().deliveries; }
std::vector<DeliveryAttempt>& deliveryAttempts() { return files().attempts; }
unsigned openFiles() { return static_cast<unsigned>(files().open.size()); }
void resetFiles() {
  // Files never closed (a plug-in in a host without FileClose) are closed
  // with the host's state.
  for (File* f : files().open) closeFile(f);
  files().open.clear();
  files().failOpen = false;
  files().refuse = false;
  files().keepBytes = true;
  files().writeLimit.reset();
  files().printedCount = PrintedCount::FileBytes;
  files().keepOnClose.reset();
  files().deliveries.clear();
  files().attempts.clear();
  files().closings.clear();
}

}  // namespace talmor

using namespace host;

extern "C" void* MERDAL_STDCALL FileOpen(str name, str mode, i32, i32, i32) {
  auto& fs = talmor::files();
  if (talmor::failsNow(Ordinal::FileOpen) || fs.failOpen || !name || !mode) return nullptr;
  const bool write = std::strchr(mode, 'w') || std::strchr(mode, 'a');
  const bool append = std::strchr(mode, 'a') != nullptr;
  if (const int error = talmor::notAFile(name)) {
    talmor::reportOpenFailure(name, write, error);
    return nullptr;
  }
  errno = 0;
  std::FILE* f = nullptr;
  std::string partial;
  if (write && !append) {
    if (talmor::entryKind(name) == talmor::EntryKind::File && !talmor::writableFile(name)) {
      talmor::reportOpenFailure(name, write, EACCES);
      return nullptr;
    }
    f = talmor::createBeside(name, partial);
  } else {
    if (write) talmor::ownData(name);
    f = std::fopen(name, write ? "ab" : "rb");
  }
  if (!f) {
    talmor::reportOpenFailure(name, write, errno);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  auto* file = new talmor::File;
  file->f = f;
  file->text = std::strchr(mode, 't') != nullptr;
  file->write = write;
  file->partial = partial;
  file->name = name;
  file->limit = fs.writeLimit;
  file->counted = fs.printedCount;
  fs.open.insert(file);
  return file;
}

extern "C" i32 MERDAL_CDECL FilePrintf(void* handle, str format, ...) {
  talmor::abandonPoint<Ordinal::FilePrintf>();
  auto* file = static_cast<talmor::File*>(handle);
  if (!file || !format) return -1;
  if (file->failed) return -1;
  va_list values, again;
  va_start(values, format);
  va_copy(again, values);
  // A line is formatted straight into the file's buffer when the buffer has
  // room for it and it holds no line break but at its end (so that text mode
  // only has its last "\n" to turn into CR LF); any other text is formatted
  // again into a string of its size and put in piece by piece.
  const std::size_t room = file->roomSize();
  const int n = std::vsnprintf(file->room(), room, format, values);
  va_end(values);
  long written = -1;
  if (n >= 0 && static_cast<std::size_t>(n) + 1 < room &&
      (!file->text || !std::memchr(file->room(), '\n', n > 0 ? static_cast<std::size_t>(n) - 1 : 0))) {
    written = file->commitFormatted(static_cast<std::size_t>(n));
  } else if (n >= 0) {
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    written = file->put(text.data(), text.size());
  }
  va_end(again);
  if (written < 0) return -1;
  switch (file->counted) {
    case talmor::PrintedCount::FileBytes: break;
    case talmor::PrintedCount::Formatted: return n;
    case talmor::PrintedCount::Zero: return 0;
  }
  return static_cast<i32>(written);
}

extern "C" void MERDAL_STDCALL FileClose(void* handle) {
  auto* file = static_cast<talmor::File*>(handle);
  if (!file || !talmor::files().open.erase(file)) return;
  talmor::closeFile(file);
}

// Kind 11 copies the file into the outbox; the original stays where it was.
extern "C" i32 MERDAL_STDCALL DeliverFile(i32 kind, str name, i32, i32) {
  auto& fs = talmor::files();
  if (!name) return 0;
  using Outcome = talmor::DeliveryAttempt::Outcome;
  talmor::DeliveryAttempt& attempt = fs.attempts.emplace_back();
  attempt.seq = talmor::nextShown();
  attempt.kind = kind;
  attempt.name = name;
  if (fs.refuse) {
    attempt.outcome = Outcome::Refused;
    return 0;
  }
  if (const int notFile = talmor::notAFile(name)) {
    attempt.outcome = Outcome::FileUnreadable;
    attempt.reason = notFile == EISDIR          ? std::generic_category().message(EISDIR)
                     : notFile == talmor::kLink ? "a link, which the host does not follow"
                                                : "not a regular file";
    return 0;
  }
  std::string bytes;
  errno = 0;
  if (fs.keepBytes && !talmor::readWhole(name, bytes)) {
    attempt.outcome = Outcome::FileUnreadable;
    attempt.reason = errno != 0 ? std::generic_category().message(errno) : "a read failed";
    return 0;
  }
  const std::string& outbox = talmor::state().config.outboxDirectory;
  const std::string target = outbox + "/" + name;
  // Nothing is placed through a link: an outbox that is one, or a link at the
  // copy's name.
  for (const std::string& path : {outbox, target})
    if (talmor::entryKind(path) == talmor::EntryKind::Link) {
      attempt.outcome = Outcome::OutboxFailed;
      attempt.reason = path + " is a link, which the host does not follow";
      return 0;
    }
  std::string reason;
  if (!talmor::placeCopy(name, target, reason)) {
    attempt.outcome = Outcome::OutboxFailed;
    attempt.reason = !reason.empty() ? reason : "the copy was not placed";
    return 0;
  }
  fs.deliveries.push_back({kind, name, std::move(bytes)});
  return 1;
}
