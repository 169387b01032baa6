#include "standin/harness/plugin_module.h"

#include "standin/winapi/winapi.h"
#if !defined(_WIN32)
#include "standin/talmor/export_table.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace harness {

std::string defaultPluginPath() { return MERDAL_PLUGIN_PATH; }

#if defined(_WIN32)
void* talmorEntry(unsigned ordinal) {
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("TALMOR.dll"), MAKEINTRESOURCEA(ordinal)));
}

bool PluginModule::load(const std::string& path, std::string& error) {
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle = m;
  connect = reinterpret_cast<Connect>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(30001))));
  start = reinterpret_cast<Start>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(30008))));
  notify = reinterpret_cast<Notify>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(30009))));
  winapi::watch(m);
  if (!connect || !start || !notify) {
    error = path + " lacks one of the entry points 30001, 30008, 30009";
    unload();
    return false;
  }
  return true;
}

void PluginModule::unload() {
  if (handle) FreeLibrary(static_cast<HMODULE>(handle));
  handle = nullptr;
}
#else
void* talmorEntry(unsigned ordinal) {
  for (const talmor::OrdinalExport* e = OrdinalExports; e->ordinal; ++e)
    if (e->ordinal == ordinal) return e->address;
  return nullptr;
}

bool PluginModule::load(const std::string& path, std::string& error) {
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) {
    error = dlerror();
    return false;
  }
  handle = m;
  connect = reinterpret_cast<Connect>(dlsym(m, "PluginConnect"));
  start = reinterpret_cast<Start>(dlsym(m, "PluginStart"));
  notify = reinterpret_cast<Notify>(dlsym(m, "PluginNotify"));
  winapi::watch(m);
  if (!connect || !start || !notify) {
    error = path + " lacks one of PluginConnect, PluginStart, PluginNotify";
    unload();
    return false;
  }
  return true;
}

void PluginModule::unload() {
  if (handle) dlclose(handle);
  handle = nullptr;
}
#endif

}  // namespace harness
