// The host's allocator, with failures that tests can place on any calls.
//
// HostRealloc moves a block as a Windows heap does, so that every target sees
// what the real host costs: a block that grows goes to a new place, with a
// copy of its bytes, and the old one is freed; a block that shrinks or keeps
// its size stays where it is, its cut-off tail out of reach (under
// AddressSanitizer, poisoned).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#define TALMOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALMOR_ASAN 1
#endif
#endif
#ifdef TALMOR_ASAN
#include <sanitizer/asan_interface.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"
#include "standin/talmor/structured_exceptions.h"

namespace talmor {
namespace {
struct Memory {
  unsigned calls = 0;
  unsigned failFrom = 0;              // absolute number of the first call that fails; 0 none
  unsigned failTo = 0;                // and of the last
  unsigned giveUpAfterMove = 0;       // absolute number of the call that gives up once it freed the old block
  std::map<void*, std::size_t> live;  // block, its size
  std::vector<std::uint32_t> sizes;
};
Memory& memory() {
  static Memory m;
  return m;
}

#if defined(__GLIBC__) && !defined(TALMOR_ASAN)
// A Windows heap gives a block of 508 KiB or more a mapping of its own and
// gives the mapping back when the block is freed. glibc's malloc does the same
// from a threshold that it raises as large blocks come and go, after which it
// keeps freed large blocks in its heap; fixed here, every block the host hands
// out, and every other in the host's process, lives as it would on Windows.
const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 0x7F000) == 1;
#endif
}  // namespace

void failAllocation(unsigned n, unsigned count) {
  Memory& m = memory();
  m.failFrom = n && count ? m.calls + n : 0;
  m.failTo = n && count ? m.calls + n + count - 1 : 0;
}
void giveUpInReallocAfterMove(unsigned n) {
  Memory& m = memory();
  m.giveUpAfterMove = n ? m.calls + n : 0;
}
std::size_t liveBlocks() { return memory().live.size(); }
std::vector<std::uint32_t>& allocationSizes() { return memory().sizes; }
void resetMemory() {
  // Blocks still live (a plug-in in a host without HostFree, or one that
  // leaked, which liveBlocks() shows) go with the host's state.
  for (const auto& [block, size] : memory().live) std::free(block);
  memory().calls = 0;
  memory().failFrom = 0;
  memory().failTo = 0;
  memory().giveUpAfterMove = 0;
  memory().live.clear();
  memory().sizes.clear();
}

}  // namespace talmor

using namespace host;

extern "C" void* MERDAL_CDECL HostRealloc(void* block, u32 size) {
  auto& m = talmor::memory();
  m.sizes.push_back(size);
  ++m.calls;
  const bool failed = talmor::failsNow(Ordinal::HostRealloc);
  if (failed || (m.failFrom && m.calls >= m.failFrom && m.calls <= m.failTo)) return nullptr;  // the old block stays
  const std::size_t bytes = size ? size : 1;
  const auto old = block ? m.live.find(block) : m.live.end();
  if (block && old == m.live.end()) return nullptr;  // not a block of this heap: its size is unknown
  if (old != m.live.end() && bytes <= old->second) {
#ifdef TALMOR_ASAN
    __asan_poison_memory_region(static_cast<char*>(block) + bytes, old->second - bytes);
#endif
    old->second = bytes;
    return block;
  }
  void* fresh = std::malloc(bytes);
  if (!fresh) return nullptr;
  if (block) {
    std::memcpy(fresh, block, std::min(old->second, bytes));
    m.live.erase(old);
    std::free(block);
  }
  m.live[fresh] = bytes;
  if (block && m.calls == m.giveUpAfterMove) {
    // Given up between the move and the return: the old block is gone and
    // the new one is not the caller's; the host keeps it.
    m.giveUpAfterMove = 0;
    talmor::raiseHostException();
  }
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
