// The three entry points the host calls by ordinal: 30001 PluginConnect,
// 30008 PluginStart, 30009 PluginNotify.
#include "host/host_api.h"
#include "host/host_values.h"
#include "host/profile_access.h"
#include "platform/platform.h"
#include "plugin/compatibility.h"
#include "plugin/description.h"
#include "plugin/register_hook.h"
#include "support/format_check.h"
#include "support/messages.h"

#if defined(_WIN32)
#define MERDAL_ENTRY extern "C"  // exported by ordinal through the .def
#else
#define MERDAL_ENTRY extern "C" MERDAL_EXPORT
#endif

namespace merdal {
namespace {

// Shows the installation notice until the host's dialog leaves a non-zero
// "Pytaj" in the ini file.
void ShowInstallNotice() {
  host::i16 flag = 0;
  // "%d" stores a 32-bit integer: read into one and keep its low 16 bits, so
  // nothing beside the flag is written.
  host::i32 stored = 0;
  if (host::readProfile(host::kIniFile, host::kIniSection, "Pytaj", "%d", &stored) == 0)
    flag = static_cast<host::i16>(stored);
  if (flag != 0) return;

  char notice[304];
  format_check::formatInto(notice, sizeof notice, messages::kInstallNotice.text, PluginDescription);
  host::RunBuiltinDialog(host::kInstallNoticeDialog, &flag, 0, notice);
  host::writeProfile(host::kIniFile, host::kIniSection, "Pytaj", "%d", flag);
}

// A host call inside the notice that was abandoned (the plug-in's own stop)
// ends the notice where it got to.
void runInstallNotice(void*) {
  try {
    ShowInstallNotice();
  } catch (...) {
  }
}

// The host gives the start up from inside the notice, with an exception of
// its own: the start never returns, and a host that takes that for a refused
// start may unload the plug-in. Nothing may be left pointing into it: the
// hook comes out, on the host's unwind.
void onStartAbandoned(void*) { SetRegisterHook(0); }

}  // namespace
}  // namespace merdal

// No C++ exception crosses into the host: an abandoned host call ends the
// entry point with its refusal value.

MERDAL_ENTRY host::i32 MERDAL_STDCALL PluginConnect(void* context, char* description) {
  using namespace merdal;
  try {
    if (!context) return SetRegisterHook(0);
    if (description) {
      for (std::size_t i = 0; i <= DescriptionText::size; ++i) description[i] = PluginDescription[i];
    }
    platform::setSeTranslator(&TranslateSeException);
    return CheckHostCompatibility();
  } catch (...) {
    return -1;
  }
}

MERDAL_ENTRY host::i32 MERDAL_STDCALL PluginStart(host::i32 mode) {
  using namespace merdal;
  try {
    if (mode != 0) {
      ShowRecordSizeReport();
      return 0;
    }
    if (SetRegisterHook(1) != 0) {
      SetRegisterHook(0);
      host::ShowError(messages::kNeedsNewerPlugin.text);
      return -1;
    }
    // The hook is in: the start succeeds whatever becomes of the notice. A
    // refusal now would leave the host's register calling into a plug-in it
    // may unload.
    platform::runAbandonable(&runInstallNotice, &onStartAbandoned, nullptr);
    return 0;
  } catch (...) {
    if (mode == 0) {
      SetRegisterHook(0);  // no refusal with the hook in
      return -1;
    }
    return 0;
  }
}

MERDAL_ENTRY void MERDAL_STDCALL PluginNotify() {}
