// Loads the plug-in as the host does and reaches its three entry points: by
// ordinal on Windows, by name natively (ELF has no ordinals).
#pragma once

#include <cstdint>
#include <string>

#include "host/talmor_ordinals.h"
#include "platform/callconv.h"

namespace harness {

struct PluginModule {
  using Connect = std::int32_t(MERDAL_STDCALL*)(void* context, char* description);
  using Start = std::int32_t(MERDAL_STDCALL*)(std::int32_t mode);
  using Notify = void(MERDAL_STDCALL*)();

  void* handle = nullptr;
  Connect connect = nullptr;
  Start start = nullptr;
  Notify notify = nullptr;

  // Loads the library; false with a reason in `error`.
  bool load(const std::string& path, std::string& error);
  void unload();
  ~PluginModule() { unload(); }
};

// The host's own export with this ordinal, as a loader would find it.
void* talmorEntry(unsigned ordinal);

// The host's own export of an entry, as a pointer of the entry's type.
template <host::Ordinal entry>
host::EntryPointer<entry> talmorEntry() {
  return reinterpret_cast<host::EntryPointer<entry>>(talmorEntry(host::ordinalOf(entry)));
}

// Where the build left the plug-in.
std::string defaultPluginPath();

}  // namespace harness
