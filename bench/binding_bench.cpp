// The cost of the lazy binding, on a generated table of the host interface's
// full size: a call through a bound slot against a direct call of the same
// function, a first call (the stub, the resolver and the call), and what the
// table costs at load. Calls are measured two ways: each taking the result of
// the one before, as a caller that uses a host function's result does, and
// independent of each other, so the processor overlaps them and the extra
// jump shows in full. Each time is the fastest of several timed runs. Ends
// with one line per figure:
//   binding target=<native|win32> <name> <value>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <set>

#include "bench/generated_table.h"

#include "bench/bench_target.h"

namespace {

using bench::kTarget;

using Work = double (*)(int, double);
using bench::Clock;

const host::ImportTable& table() { return bench::generatedImports(); }

// Slots of their own for the figures that call through one.
constexpr std::size_t kBoundSlot = 1000;
constexpr std::size_t kFirstCallSlot = 2000;

Work through(std::size_t slot) { return reinterpret_cast<Work>(host::ImportThunk(table(), slot)); }

// Keeps the compiler from knowing a value or dropping its computation, in a
// register where it can be.
template <class T>
inline void opaque(T& value) {
  asm volatile("" : "+r,m"(value) : : "memory");
}

// Nanoseconds per call of `loop(iterations)`: the fastest of several runs,
// each long enough for the clock, so that a passing disturbance of the
// machine does not count.
template <class Loop>
double nsPerCall(Loop loop) {
  constexpr int kRuns = 9;
  constexpr double kRunNs = 50e6;
  const auto timed = [&](std::int64_t n) {
    const auto start = Clock::now();
    loop(n);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  };
  std::int64_t n = 1000;
  for (double ns = timed(n); ns < kRunNs; ns = timed(n))
    n = static_cast<std::int64_t>(static_cast<double>(n) * std::min(10.0, 1.2 * kRunNs / std::max(ns, 1.0)));
  double best = timed(n);
  for (int run = 1; run < kRuns; ++run) best = std::min(best, timed(n));
  return best / static_cast<double>(n);
}

// Calls f(n, x) `iterations` times; chained: x is the previous result, as a
// caller that uses a host function's result has it.
template <bool Chained, class F>
void callLoop(std::int64_t iterations, F f) {
  int n = 7;
  double x = 1.5;
  for (std::int64_t i = 0; i < iterations; ++i) {
    opaque(n);
    if constexpr (Chained) {
      x = f(n, x);
      opaque(x);
    } else {
      opaque(x);
      double r = f(n, x);
      opaque(r);
    }
  }
}

template <bool Chained>
double direct() {
  return nsPerCall([](std::int64_t iterations) {
    callLoop<Chained>(iterations, [](int n, double x) { return bench::work(n, x); });
  });
}

template <bool Chained>
double bound(unsigned& lookups) {
  Work f = through(kBoundSlot);
  f(0, 0.0);  // binds it
  opaque(f);
  const unsigned before = bench::lookups();
  const double ns = nsPerCall([f](std::int64_t iterations) { callLoop<Chained>(iterations, f); });
  lookups = bench::lookups() - before;
  return ns;
}

// The stub, the resolver and the call, with the slot unbound again before
// every call.
double firstCall(double& lookupsPerCall) {
  Work f = through(kFirstCallSlot);
  opaque(f);
  void* const stub = host::ResolverStub(table(), kFirstCallSlot);
  const unsigned before = bench::lookups();
  std::int64_t calls = 0;
  const double ns = nsPerCall([&](std::int64_t iterations) {
    int n = 7;
    double x = 1.5;
    for (std::int64_t i = 0; i < iterations; ++i) {
      table().slots[kFirstCallSlot] = stub;
      asm volatile("" : : : "memory");
      opaque(n);
      x = f(n, x);
      opaque(x);
    }
    calls += iterations;
  });
  lookupsPerCall = calls ? static_cast<double>(bench::lookups() - before) / static_cast<double>(calls) : 0.0;
  return ns;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

void figure(const char* name, const char* format, double value) {
  std::printf("binding target=%s %s ", kTarget, name);
  std::printf(format, value);
  std::printf("\n");
}

}  // namespace

int main() {
  // Load: the table is data laid out by the assembler; nothing fills or binds
  // it before its first call.
  const host::ImportTable& t = table();
  std::size_t boundAtLoad = 0;
  std::set<std::uintptr_t> ordinals;
  for (std::size_t i = 0; i < t.count; ++i) {
    boundAtLoad += host::isBound(t, i);
    ordinals.insert(t.entries[i]);
  }
  const unsigned loadLookups = bench::lookups();

  unsigned boundLookups = 0, overlappedLookups = 0;
  double firstCallLookups = 0;
  const double directNs = direct<true>();
  const double boundNs = bound<true>(boundLookups);
  const double directOverlappedNs = direct<false>();
  const double boundOverlappedNs = bound<false>(overlappedLookups);
  const double firstCallNs = firstCall(firstCallLookups);

  figure("bound_ns", "%.2f", boundNs);
  figure("direct_ns", "%.2f", directNs);
  figure("ratio", "%.2f", ratio(boundNs, directNs));
  figure("bound_overlapped_ns", "%.2f", boundOverlappedNs);
  figure("direct_overlapped_ns", "%.2f", directOverlappedNs);
  figure("ratio_overlapped", "%.2f", ratio(boundOverlappedNs, directOverlappedNs));
  figure("first_call_ns", "%.1f", firstCallNs);
  figure("first_call_lookups", "%.0f", firstCallLookups);
  figure("bound_call_lookups", "%.0f", boundLookups + overlappedLookups);
  figure("slots", "%.0f", static_cast<double>(t.count));
  figure("ordinals", "%.0f", static_cast<double>(ordinals.size()));
  figure("bound_at_load", "%.0f", static_cast<double>(boundAtLoad));
  figure("load_lookups", "%.0f", loadLookups);
  return 0;
}
