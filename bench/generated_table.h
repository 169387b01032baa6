// An import table of the host interface's full size, 2,651 slots for 2,647
// ordinals (20000-22182 and 30120-52561; 20778, 21283, 21294 and 21904 with
// two slots each), laid out by the same assembler source as the plug-in's own
// table. Its resolver binds a slot to what a lookup of its own gives (a local
// function, not a host's), and counts how often it was asked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/generated_table_count.h"
#include "host/import_table.h"

namespace bench {

inline constexpr std::size_t kGeneratedSlots = GENERATED_IMPORT_COUNT;
inline constexpr std::size_t kGeneratedOrdinals = 2647;
inline constexpr unsigned kTwoSlotOrdinals[] = {20778, 21283, 21294, 21904};

// Slots, thunks and stubs as host::ImportTable describes them; no fallbacks.
const host::ImportTable& generatedImports();

// The resolver's lookup of an entry: what its slot is bound to. The one set
// until changed gives `work` for every entry. Returns the one before.
using Lookup = void* (*)(std::uintptr_t entry);
Lookup setLookup(Lookup lookup);

// Times the resolver was asked to bind a slot, and the last slot it bound.
unsigned lookups();
std::size_t lastBound();

// The benchmark's function: a little arithmetic, never inlined.
double work(int n, double x);

}  // namespace bench
