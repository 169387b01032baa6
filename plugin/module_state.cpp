#include "plugin/module_state.h"

#include "host/import_binding.h"
#include "plugin/description.h"

namespace merdal {
namespace {
char ownPath[kModulePathSize];
}

const char* ownModulePath() { return ownPath; }

}  // namespace merdal

// Process attach: the own file's path and the host's core module, looked up
// once by name among the modules already present (the loader brought it in
// for the load-time import), and the description the binding's reports name.
// A failure is not reported here: the path stays empty, and a missing core
// module shows at the first host call.
void merdalProcessAttach(platform::Module self) {
  platform::modulePath(self, merdal::ownPath, merdal::kModulePathSize);
  host::setCoreModule(platform::findLoadedModule("TALMOR"));
  host::setCallerDescription(merdal::PluginDescription);
}
