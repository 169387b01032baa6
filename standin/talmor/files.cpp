// Files and the delivery step. Text mode ("t") writes every "\n" as CR LF on
// every platform, so a file's bytes do not depend on where the host runs.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"

namespace talmor {
namespace {
struct File {
  std::FILE* f;
  bool text;
};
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

std::string readWhole(const char* name) {
  std::string out;
  if (std::FILE* f = std::fopen(name, "rb")) {
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
    std::fclose(f);
  }
  return out;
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
  std::FILE* f = std::fopen(name, write ? (append ? "ab" : "wb") : "rb");
  if (!f) return nullptr;
  auto* file = new talmor::File{f, std::strchr(mode, 't') != nullptr};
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
  std::FILE* probe = std::fopen(name, "rb");
  if (!probe) return 0;
  std::fclose(probe);
  std::string bytes = talmor::readWhole(name);
  const std::string target = talmor::state().config.outboxDirectory + "/" + name;
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) return 0;
  fs.deliveries.push_back({kind, name, std::move(bytes)});
  return 1;
}
