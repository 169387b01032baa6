// The cost of the lazy binding, on a generated table of the host interface's
// full size: a call through a bound slot against a direct call of the same
// function, a first call (the stub, the resolver and the call), and what the
// table costs at load. Calls are measured two ways: each taking the result of
// the one before, as a caller that uses a host function's result does, and
// independent of each other, so the processor overlaps them and the extra
// jump shows in full. Ends with one line per figure:
//   binding <name> <value>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "bench/generated_table.h"

namespace {

using Work = double (*)(int, double);

const host::ImportTable& table() { return bench::generatedImports(); }

// Slots of their own for the benchmarks that call through one.
constexpr std::size_t kBoundSlot = 1000;
constexpr std::size_t kFirstCallSlot = 2000;

Work through(std::size_t slot) { return reinterpret_cast<Work>(host::ImportThunk(table(), slot)); }

// Calls f(n, x) once per iteration; chained: x is the previous result.
template <bool Chained, class F>
void callLoop(benchmark::State& state, F f) {
  int n = 7;
  double x = 1.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    if constexpr (Chained) {
      x = f(n, x);
      benchmark::DoNotOptimize(x);
    } else {
      benchmark::DoNotOptimize(x);
      double r = f(n, x);
      benchmark::DoNotOptimize(r);
    }
  }
}

template <bool Chained>
void Direct(benchmark::State& state) {
  callLoop<Chained>(state, [](int n, double x) { return bench::work(n, x); });
}

template <bool Chained>
void Bound(benchmark::State& state) {
  Work f = through(kBoundSlot);
  f(0, 0.0);  // binds it
  benchmark::DoNotOptimize(f);
  const unsigned lookups = bench::lookups();
  callLoop<Chained>(state, f);
  state.counters["lookups"] = bench::lookups() - lookups;
}

void FirstCall(benchmark::State& state) {
  Work f = through(kFirstCallSlot);
  benchmark::DoNotOptimize(f);
  void* const stub = host::ResolverStub(table(), kFirstCallSlot);
  const unsigned lookups = bench::lookups();
  int n = 7;
  double x = 1.5;
  for (auto _ : state) {
    table().slots[kFirstCallSlot] = stub;  // unbound again
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(n);
    x = f(n, x);
    benchmark::DoNotOptimize(x);
  }
  state.counters["lookups_per_call"] =
      benchmark::Counter(bench::lookups() - lookups, benchmark::Counter::kAvgIterations);
}

BENCHMARK(Direct<true>)->Name("Direct")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Bound<true>)->Name("Bound")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Direct<false>)->Name("DirectOverlapped")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Bound<false>)->Name("BoundOverlapped")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FirstCall)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, keeping each benchmark's median time per call (ns) and
// its counters.
class Figures : public benchmark::ConsoleReporter {
 public:
  Figures() : ConsoleReporter(OO_Tabular) {}  // no colours: programs read the output

  std::map<std::string, double> medianNs;
  std::map<std::string, double> counters;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string& name = run.run_name.function_name;
      medianNs[name] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) counters[name + "." + counter] = value;
    }
  }
};

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  // Load: the table is data laid out by the assembler; nothing fills or binds
  // it before its first call.
  const host::ImportTable& t = table();
  std::size_t bound = 0;
  std::set<std::uintptr_t> ordinals;
  for (std::size_t i = 0; i < t.count; ++i) {
    bound += host::isBound(t, i);
    ordinals.insert(t.entries[i]);
  }
  const unsigned loadLookups = bench::lookups();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();

  auto& ns = figures.medianNs;
  std::printf("binding bound_ns %.2f\n", ns["Bound"]);
  std::printf("binding direct_ns %.2f\n", ns["Direct"]);
  std::printf("binding ratio %.2f\n", ratio(ns["Bound"], ns["Direct"]));
  std::printf("binding bound_overlapped_ns %.2f\n", ns["BoundOverlapped"]);
  std::printf("binding direct_overlapped_ns %.2f\n", ns["DirectOverlapped"]);
  std::printf("binding ratio_overlapped %.2f\n", ratio(ns["BoundOverlapped"], ns["DirectOverlapped"]));
  std::printf("binding first_call_ns %.1f\n", ns["FirstCall"]);
  std::printf("binding first_call_lookups %.0f\n", figures.counters["FirstCall.lookups_per_call"]);
  std::printf("binding bound_call_lookups %.0f\n", figures.counters["Bound.lookups"]);
  std::printf("binding slots %zu\n", t.count);
  std::printf("binding ordinals %zu\n", ordinals.size());
  std::printf("binding bound_at_load %zu\n", bound);
  std::printf("binding load_lookups %u\n", loadLookups);
  return 0;
}
