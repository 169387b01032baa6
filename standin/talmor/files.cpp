// Files and the delivery step. Text mode ("t") writes every "\n" as CR LF on
// every platform, so a file's bytes do not depend on where the host runs.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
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
  unsigned open = 0;
  std::vector<Delivery> deliveries;
};
Files& files() {
  static Files f;
  return f;
}

std::string readWhole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

void failFileOpen(bool fail) { files().failOpen = fail; }
void refuseDelivery(bool refuse) { files().refuse = refuse; }
std::vector<Delivery>& deliveries() { return files().deliveries; }
unsigned openFiles() { return files().open; }
void resetFiles() {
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
  ++fs.open;
  return new talmor::File{f, std::strchr(mode, 't') != nullptr};
}

extern "C" i32 MERDAL_CDECL FilePrintf(void* handle, str format, ...) {
  auto* file = static_cast<talmor::File*>(handle);
  if (!file || !format) return -1;
  va_list values, again;
  va_start(values, format);
  va_copy(again, values);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, values);
  va_end(values);
  int written = 0;
  for (char c : out) {
    if (c == '\n' && file->text) {
      std::fputc('\r', file->f);
      ++written;
    }
    std::fputc(static_cast<unsigned char>(c), file->f);
    ++written;
  }
  return written;
}

extern "C" void MERDAL_STDCALL FileClose(void* handle) {
  auto* file = static_cast<talmor::File*>(handle);
  if (!file) return;
  std::fclose(file->f);
  --talmor::files().open;
  delete file;
}

// Kind 11 copies the file into the outbox; the original stays where it was.
extern "C" i32 MERDAL_STDCALL DeliverFile(i32 kind, str name, i32, i32) {
  auto& fs = talmor::files();
  if (fs.refuse || !name) return 0;
  std::ifstream probe(name, std::ios::binary);
  if (!probe) return 0;
  std::string bytes = talmor::readWhole(name);
  const std::string target = talmor::state().config.outboxDirectory + "/" + name;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out << bytes;
  fs.deliveries.push_back({kind, name, std::move(bytes)});
  return 1;
}
