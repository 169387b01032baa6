// The host's allocator, with a failure that tests can place on any call.
#include <cstdlib>
#include <set>

#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"

namespace talmor {
namespace {
struct Memory {
  unsigned calls = 0;
  unsigned failAt = 0;  // absolute call number that fails; 0 none
  std::set<void*> live;
  std::vector<std::uint32_t> sizes;
};
Memory& memory() {
  static Memory m;
  return m;
}
}  // namespace

void failAllocation(unsigned n) { memory().failAt = n ? memory().calls + n : 0; }
std::size_t liveBlocks() { return memory().live.size(); }
std::vector<std::uint32_t>& allocationSizes() { return memory().sizes; }
void resetMemory() {
  // Blocks still live (a plug-in in a host without HostFree, or one that
  // leaked, which liveBlocks() shows) go with the host's state.
  for (void* block : memory().live) std::free(block);
  memory().calls = 0;
  memory().failAt = 0;
  memory().live.clear();
  memory().sizes.clear();
}

}  // namespace talmor

using namespace host;

extern "C" void* MERDAL_CDECL HostRealloc(void* block, u32 size) {
  auto& m = talmor::memory();
  m.sizes.push_back(size);
  if (++m.calls == m.failAt) return nullptr;  // the old block stays valid
  void* fresh = std::realloc(block, size ? size : 1);
  if (!fresh) return nullptr;
  if (block) m.live.erase(block);
  m.live.insert(fresh);
  return fresh;
}

extern "C" void MERDAL_CDECL HostFree(void* block) {
  if (!block) return;
  talmor::memory().live.erase(block);
  std::free(block);
}

// Object storage the host handed out; the stand-in allocates objects with
// HostRealloc, so it gives them back the same way.
extern "C" void MERDAL_CDECL HostDelete(void* object) { HostFree(object); }
