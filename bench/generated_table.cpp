#include "bench/generated_table.h"

#include <array>

extern "C" {
// Laid out by bench/generated_table.S.
extern void* benchImportSlots[];
extern const unsigned char benchImportThunks[];
extern const unsigned char benchImportStubs[];
void* benchResolveImport(unsigned index);
}

namespace bench {
namespace {

constexpr unsigned kLowFirst = 20000, kLowLast = 22182;
constexpr unsigned kHighFirst = 30120, kHighLast = 52561;
constexpr unsigned kLowCount = kLowLast - kLowFirst + 1;
constexpr unsigned kRangeCount = kLowCount + (kHighLast - kHighFirst + 1);

constexpr unsigned ordinalAt(unsigned k) { return k < kLowCount ? kLowFirst + k : kHighFirst + (k - kLowCount); }

constexpr bool hasTwoSlots(unsigned ordinal) {
  for (unsigned o : kTwoSlotOrdinals)
    if (o == ordinal) return true;
  return false;
}

// The ordinals spread evenly over both ranges, ascending; each of the
// two-slot ordinals then takes the place of the pick nearest to it (the picks
// lie at least 9 apart, so the order and distinctness stay).
constexpr std::array<unsigned, kGeneratedOrdinals> pickOrdinals() {
  std::array<unsigned, kGeneratedOrdinals> picks{};
  for (std::size_t j = 0; j < picks.size(); ++j)
    picks[j] = ordinalAt(static_cast<unsigned>(j * kRangeCount / kGeneratedOrdinals));
  for (unsigned wanted : kTwoSlotOrdinals) {
    std::size_t nearest = 0;
    for (std::size_t j = 1; j < picks.size(); ++j) {
      const auto distance = [&](std::size_t k) { return picks[k] > wanted ? picks[k] - wanted : wanted - picks[k]; };
      if (distance(j) < distance(nearest)) nearest = j;
    }
    picks[nearest] = wanted;
  }
  return picks;
}

constexpr std::array<std::uintptr_t, kGeneratedSlots> makeEntries() {
  std::array<std::uintptr_t, kGeneratedSlots> entries{};
  std::size_t s = 0;
  for (unsigned ordinal : pickOrdinals()) {
    entries[s++] = ordinal;
    if (hasTwoSlots(ordinal)) entries[s++] = ordinal;
  }
  if (s != kGeneratedSlots) throw "slot count";  // a compile error
  return entries;
}

constexpr auto kEntries = makeEntries();

constexpr bool ascendingWithEveryTwoSlotOrdinal() {
  unsigned twice = 0;
  for (std::size_t i = 1; i < kEntries.size(); ++i) {
    if (kEntries[i] < kEntries[i - 1]) return false;
    if (kEntries[i] == kEntries[i - 1]) {
      if (!hasTwoSlots(static_cast<unsigned>(kEntries[i]))) return false;
      ++twice;
    }
  }
  return twice == std::size(kTwoSlotOrdinals);
}
static_assert(ascendingWithEveryTwoSlotOrdinal());

const host::ImportTable kTable{benchImportSlots, benchImportThunks, benchImportStubs, kEntries.data(),
                               nullptr,          kGeneratedSlots,   nullptr};

void* lookUpWork(std::uintptr_t) { return reinterpret_cast<void*>(&work); }

Lookup currentLookup = &lookUpWork;
unsigned lookupCount = 0;
std::size_t lastBoundSlot = 0;

}  // namespace

const host::ImportTable& generatedImports() { return kTable; }
Lookup setLookup(Lookup lookup) {
  const Lookup before = currentLookup;
  currentLookup = lookup;
  return before;
}
unsigned lookups() { return lookupCount; }
std::size_t lastBound() { return lastBoundSlot; }

__attribute__((noinline)) double work(int n, double x) {
  double s = x;
  for (int k = 0; k < 4; ++k) s = s * 0.5 + (n ^ k);
  return s;
}

}  // namespace bench

// The stubs' way in: binds the slot to what the lookup gives, and says where
// the pending call goes.
extern "C" void* benchResolveImport(unsigned index) {
  ++bench::lookupCount;
  bench::lastBoundSlot = index;
  void* target = bench::currentLookup(bench::kEntries[index]);
  benchImportSlots[index] = target;
  return target;
}
