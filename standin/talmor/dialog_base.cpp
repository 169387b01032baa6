// WDialogBase, the host's dialog base class, and the callback objects that bind
// a dialog object's member for the dialog engine.
//
// A WDialogBase object is a pointer to a table of 32 operations and nothing
// else. Slots 0, 1 and 12 are the ones a derived class replaces (deleting
// destructor, key handler, row text); the host's own operations fill the rest.
//
// A callback object is 8 bytes on 32-bit x86 (twice a pointer natively): its
// table, then the host's binding record. Slot 1 of its table gives the value
// handed to RunDialog: the callback object's own address.
#include <map>

#include "standin/talmor/dialog_base.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"
#include "standin/talmor/structured_exceptions.h"

using namespace host;

namespace talmor {
namespace {

struct Binding {
  void* object;
  void* member;
};

struct Dialogs {
  std::vector<DialogOpCall> opCalls;
  std::map<void*, Binding*> callbacks;  // by the storage the plug-in gave
  // Callbacks never destroyed whose storage the plug-in gave again to a new
  // one (a command the host abandoned left them): still the host's.
  unsigned orphanedCallbacks = 0;
  std::vector<CallbackEvent> events;
  unsigned liveBases = 0;
};
Dialogs& dialogs() {
  static Dialogs d;
  return d;
}

void* MERDAL_THISCALL baseDeletingDestructor(void* self, u32 flags) {
  WDialogBaseDestruct(self);
  if (flags & 1) HostDelete(self);
  return self;
}
i32 MERDAL_THISCALL baseHandleKey(void*, u16, u16) { return 0; }
void* MERDAL_THISCALL baseRowText(void*, i32, i32) { return nullptr; }

template <unsigned Ordinal>
i32 MERDAL_THISCALL recordOp(void* self, i32 a, i32 b) {
  dialogs().opCalls.push_back({Ordinal, self, a, b});
  return 0;
}

void* const kBaseTable[32] = {
    reinterpret_cast<void*>(&baseDeletingDestructor),
    reinterpret_cast<void*>(&baseHandleKey),
    reinterpret_cast<void*>(&WDialogBaseOp2),
    reinterpret_cast<void*>(&WDialogBaseOp3),
    reinterpret_cast<void*>(&WDialogBaseOp4),
    reinterpret_cast<void*>(&WDialogBaseOp5),
    reinterpret_cast<void*>(&WDialogBaseOp6),
    reinterpret_cast<void*>(&WDialogBaseOp7),
    reinterpret_cast<void*>(&WDialogBaseOp8),
    reinterpret_cast<void*>(&WDialogBaseOp9),
    reinterpret_cast<void*>(&WDialogBaseOp10),
    reinterpret_cast<void*>(&WDialogBaseOp11),
    reinterpret_cast<void*>(&baseRowText),
    reinterpret_cast<void*>(&WDialogBaseOp13),
    reinterpret_cast<void*>(&WDialogBaseOp14),
    reinterpret_cast<void*>(&WDialogBaseOp15),
    reinterpret_cast<void*>(&WDialogBaseOp16),
    reinterpret_cast<void*>(&WDialogBaseOp17),
    reinterpret_cast<void*>(&WDialogBaseOp18),
    reinterpret_cast<void*>(&WDialogBaseOp19),
    reinterpret_cast<void*>(&WDialogBaseOp20),
    reinterpret_cast<void*>(&WDialogBaseOp21),
    reinterpret_cast<void*>(&WDialogBaseOp22),
    reinterpret_cast<void*>(&WDialogBaseOp23),
    reinterpret_cast<void*>(&WDialogBaseOp24),
    reinterpret_cast<void*>(&WDialogBaseOp25),
    reinterpret_cast<void*>(&WDialogBaseOp26),
    reinterpret_cast<void*>(&WDialogBaseOp27),
    reinterpret_cast<void*>(&WDialogBaseOp28),
    reinterpret_cast<void*>(&WDialogBaseOp29),
    reinterpret_cast<void*>(&WDialogBaseOp30),
    reinterpret_cast<void*>(&WDialogBaseOp31),
};

intptr_t MERDAL_THISCALL callbackValue(void* self) { return reinterpret_cast<intptr_t>(self); }
void* const kCallbackTable[2] = {nullptr, reinterpret_cast<void*>(&callbackValue)};

Binding* bindingOf(std::intptr_t value) {
  const auto it = dialogs().callbacks.find(reinterpret_cast<void*>(value));
  return it == dialogs().callbacks.end() ? nullptr : it->second;
}

}  // namespace

std::vector<DialogOpCall>& dialogOpCalls() { return dialogs().opCalls; }
unsigned liveCallbacks() { return static_cast<unsigned>(dialogs().callbacks.size()) + dialogs().orphanedCallbacks; }
std::vector<CallbackEvent>& callbackEvents() { return dialogs().events; }
unsigned liveDialogBases() { return dialogs().liveBases; }
void resetDialogBase() {
  dialogs().opCalls.clear();
  dialogs().events.clear();
  dialogs().liveBases = 0;
  // Callbacks never destroyed (a plug-in in a host without DestroyCallback)
  // go with the host's state; their storage is long gone.
  for (const auto& [storage, binding] : dialogs().callbacks) delete binding;
  dialogs().callbacks.clear();
  dialogs().orphanedCallbacks = 0;
}

// Calls into the plug-in are guarded: a call the plug-in abandons comes back
// as the host's own error.
std::optional<std::int32_t> callDialogSlot(void* object, unsigned slot, std::int32_t a, std::int32_t b) {
  auto* table = *static_cast<void***>(object);
  using Op = i32(MERDAL_THISCALL*)(void*, i32, i32);
  i32 result = 0;
  try {
    guardedCall([&] { result = reinterpret_cast<Op>(table[slot])(object, a, b); });
  } catch (const StructuredException&) {
    return std::nullopt;  // caught here: a C++ exception does not leave a Windows DLL of this build
  }
  return result;
}

bool callKeyCallback(std::intptr_t value, u16 key, u16 kind, i32& result) {
  Binding* b = bindingOf(value);
  if (!b) return false;
  using Member = i32(MERDAL_THISCALL*)(void*, u16, u16);
  guardedCall([&] { result = reinterpret_cast<Member>(b->member)(b->object, key, kind); });
  return true;
}

bool callRowCallback(std::intptr_t value, i32 row, void*& result) {
  Binding* b = bindingOf(value);
  if (!b) return false;
  using Member = void*(MERDAL_THISCALL*)(void*, i32, i32);
  guardedCall([&] { result = reinterpret_cast<Member>(b->member)(b->object, row, 0); });
  return true;
}

}  // namespace talmor

extern "C" void* MERDAL_THISCALL WDialogBaseConstruct(void* self) {
  *static_cast<void* const**>(self) = talmor::kBaseTable;
  ++talmor::dialogs().liveBases;
  return self;
}

extern "C" void MERDAL_THISCALL WDialogBaseDestruct(void* self) {
  *static_cast<void* const**>(self) = talmor::kBaseTable;
  --talmor::dialogs().liveBases;
}

extern "C" i32 MERDAL_THISCALL WDialogBaseDispatchKey(void* self, u16 key, u16 kind) {
  auto* table = *static_cast<void***>(self);
  using Handler = i32(MERDAL_THISCALL*)(void*, u16, u16);
  return reinterpret_cast<Handler>(table[1])(self, key, kind);
}

extern "C" void* MERDAL_THISCALL WDialogBaseDispatchRow(void* self, i32 row, i32 unused) {
  auto* table = *static_cast<void***>(self);
  using Row = void*(MERDAL_THISCALL*)(void*, i32, i32);
  return reinterpret_cast<Row>(table[12])(self, row, unused);
}

extern "C" void* MERDAL_THISCALL MakeCallback(void* storage, void* object, void* member) {
  auto** cells = static_cast<void**>(storage);
  auto* binding = new talmor::Binding{object, member};
  cells[0] = const_cast<void**>(talmor::kCallbackTable);
  cells[1] = binding;
  talmor::Binding*& held = talmor::dialogs().callbacks[storage];
  if (held) {
    // Storage used again without DestroyCallback: the older callback is not
    // destroyed by that, and counts as live still.
    delete held;
    ++talmor::dialogs().orphanedCallbacks;
  }
  held = binding;
  talmor::dialogs().events.push_back({true, storage});
  return storage;
}

extern "C" void MERDAL_THISCALL DestroyCallback(void* storage) {
  const auto it = talmor::dialogs().callbacks.find(storage);
  if (it == talmor::dialogs().callbacks.end()) return;
  talmor::dialogs().events.push_back({false, storage});
  delete it->second;
  talmor::dialogs().callbacks.erase(it);
  static_cast<void**>(storage)[1] = nullptr;
}

#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_OP_##kind(ordinal, name)
#define TALMOR_OP_HOSTSLOT(ordinal, name) \
  extern "C" i32 MERDAL_THISCALL name(void* self, i32 a, i32 b) { return talmor::recordOp<ordinal>(self, a, b); }
#define TALMOR_OP_STDCALL(ordinal, name)
#define TALMOR_OP_CDECL(ordinal, name)
#define TALMOR_OP_VARIADIC(ordinal, name)
#define TALMOR_OP_THISCALL(ordinal, name)
#define TALMOR_OP_LOADTIME(ordinal, name)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
