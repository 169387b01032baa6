// The Windows functions the plug-in calls beside the host, as the stand-in
// provides and watches them: natively it provides them (the POSIX platform
// layer binds them at run time); on Windows it watches the plug-in's imports
// of them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace winapi {

struct Box {
  std::string text;  // bytes as shown (the Windows code page)
  std::string caption;
  unsigned style;
};

// The platform message boxes shown so far, and the answers to give them in
// order (IDABORT 3, IDRETRY 4, IDIGNORE 5; 0: the box failed). With no answer
// left a box fails.
std::vector<Box>& boxes();
std::deque<int>& boxAnswers();
// While set, every box is answered by it instead (an interactive host asks
// its user there); the box is recorded in boxes() all the same.
std::function<int(const Box&)>& boxAnswerer();

// Procedure lookups made in the host's core module since the last reset.
unsigned coreLookups();

// Resets the lists and the count.
void reset();

// Starts watching a loaded plug-in (Windows: its imports of MessageBoxA and
// GetProcAddress are pointed at the stand-in's, which forward to Windows').
void watch(void* pluginModule);

}  // namespace winapi

namespace winapi {
// The structured-exception translator registered on the calling thread.
using Translator = void (*)(unsigned, void*);
void* currentSeTranslator();
}  // namespace winapi

#if !defined(_WIN32)
#include "support/exception_chain.h"
namespace winapi {
// The calling thread's exception chain, as the host walks it natively.
exception_chain::Registration** exceptionChain();
}  // namespace winapi
#endif
