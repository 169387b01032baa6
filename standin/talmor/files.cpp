// Files and the delivery step. Text mode ("t") writes every "\n" as CR LF on
// every platform, so a file's bytes do not depend on where the host runs.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"
#include "support/mazovia.h"

namespace talmor {
namespace {
struct File {
  std::FILE* f;
  bool text;
  // A buffer of the size of a large line batch: the export writes many short
  // lines, and the C library's default buffer means a system call every few
  // dozen of them.
  std::unique_ptr<char[]> buffer;
};
constexpr std::size_t kFileBufferSize = 1 << 16;
struct Files {
  bool failOpen = false;
  bool refuse = false;
  std::set<File*> open;
  std::vector<Delivery> deliveries;
};
Files& files() {
  static Files f;
  return f;
}

// The whole file, or nothing when it cannot be opened.
std::optional<std::string> readWhole(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return std::nullopt;
  std::string out;
  // Sized from the file's length, so a large file is read in one go; a file
  // that grew meanwhile is read on to its end.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    std::rewind(f);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      out.resize(std::fread(out.data(), 1, out.size(), f));
    }
  }
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
  std::fclose(f);
  return out;
}

// Renames `from` over `to`. Where a rename cannot replace a file, the old one
// is removed first.
bool replaceFile(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  std::filesystem::remove(to, error);
  std::filesystem::rename(from, to, error);
  return !error;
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
  showHostMessage("FileOpen", "Błąd"_mz, text, 1);
}
}  // namespace

void failFileOpen(bool fail) { files().failOpen = fail; }
void refuseDelivery(bool refuse) { files().refuse = refuse; }
std::vector<Delivery>& deliveries() { return files().deliveries; }
unsigned openFiles() { return static_cast<unsigned>(files().open.size()); }
void resetFiles() {
  // Files never closed (a plug-in in a host without FileClose) are closed
  // with the host's state.
  for (File* f : files().open) {
    std::fclose(f->f);
    delete f;
  }
  files().open.clear();
  files().failOpen = false;
  files().refuse = false;
  files().deliveries.clear();
}

}  // namespace talmor

using namespace host;

extern "C" void* MERDAL_STDCALL FileOpen(str name, str mode, i32, i32, i32) {
  auto& fs = talmor::files();
  if (fs.failOpen || !name || !mode) return nullptr;
  const bool write = std::strchr(mode, 'w') || std::strchr(mode, 'a');
  const bool append = std::strchr(mode, 'a') != nullptr;
  errno = 0;
  std::FILE* f = std::fopen(name, write ? (append ? "ab" : "wb") : "rb");
  if (!f) {
    talmor::reportOpenFailure(name, write, errno);
    return nullptr;
  }
  auto* file = new talmor::File{f, std::strchr(mode, 't') != nullptr, std::make_unique<char[]>(talmor::kFileBufferSize)};
  std::setvbuf(f, file->buffer.get(), _IOFBF, talmor::kFileBufferSize);
  fs.open.insert(file);
  return file;
}

extern "C" i32 MERDAL_CDECL FilePrintf(void* handle, str format, ...) {
  auto* file = static_cast<talmor::File*>(handle);
  if (!file || !format) return -1;
  // One line fits the buffer almost always; a longer text is formatted again
  // into a string of its size.
  char buffer[1024];
  va_list values, again;
  va_start(values, format);
  va_copy(again, values);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, values);
  va_end(values);
  std::string longer;
  const char* text = buffer;
  if (n >= static_cast<int>(sizeof buffer)) {
    longer.resize(static_cast<std::size_t>(n));
    std::vsnprintf(longer.data(), longer.size() + 1, format, again);
    text = longer.data();
  }
  va_end(again);
  if (n < 0) return -1;
  int written = 0;
  const char* end = text + n;
  for (const char* p = text; p < end;) {
    const char* nl = file->text ? static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) : nullptr;
    const char* stop = nl ? nl : end;
    written += static_cast<int>(std::fwrite(p, 1, static_cast<std::size_t>(stop - p), file->f));
    if (!nl) break;
    written += static_cast<int>(std::fwrite("\r\n", 1, 2, file->f));
    p = nl + 1;
  }
  return written;
}

extern "C" void MERDAL_STDCALL FileClose(void* handle) {
  auto* file = static_cast<talmor::File*>(handle);
  if (!file || !talmor::files().open.erase(file)) return;
  std::fclose(file->f);
  delete file;
}

// Kind 11 copies the file into the outbox; the original stays where it was.
extern "C" i32 MERDAL_STDCALL DeliverFile(i32 kind, str name, i32, i32) {
  auto& fs = talmor::files();
  if (fs.refuse || !name) return 0;
  std::optional<std::string> bytes = talmor::readWhole(name);
  if (!bytes) return 0;
  // Written beside the target and renamed over it: the outbox never holds a
  // half-written copy, and the previous copy goes in one step.
  const std::string target = talmor::state().config.outboxDirectory + "/" + name;
  const std::string partial = target + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
  if (std::fclose(out) != 0 || !written || !talmor::replaceFile(partial, target)) {
    std::remove(partial.c_str());
    return 0;
  }
  fs.deliveries.push_back({kind, name, std::move(*bytes)});
  return 1;
}
