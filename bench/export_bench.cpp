// The whole export with the plug-in in the stand-in host (natively, or the
// real merdal.dll and TALMOR.dll under Wine), against the floor: the same
// lines from the same records with plain formatting and buffered output and
// nothing else. Cases: registers of 1,000, 10,000 and 30,000 documents with 5
// items each, all matching and all marked, and one of 300,000 documents of
// which a date filter keeps 30,000, all marked. Each case runs in a process of
// its own, so that its memory figures are its own; both sides run seven times
// and keep their fastest run. Ends with one line per case:
//   export target=<native|win32> N=<documents> [kept=<kept>] lines=<lines> ms=<export> floor_ms=<floor>
//     ratio=<export/floor> peak_kb=<peak> beyond_kb=<beyond> list_kb=<list>
// peak_kb is the process's peak resident memory, beyond_kb what it grew by
// once the register was built (and the benchmark's own buffers were in
// place), list_kb the final list block.
//
// export_bench --instructions N runs the case of N documents, all kept, with
// each side once to warm up and once more for callgrind (scripts/bench.sh runs
// it natively under valgrind --tool=callgrind): the second run of each side
// is dumped on its own, named "floor" and "export".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// windows.h first
#include <process.h>
#include <psapi.h>
#else
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MERDAL_CALLGRIND 1
#endif
#endif
#if !defined(MERDAL_CALLGRIND)
#define CALLGRIND_ZERO_STATS ((void)0)
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include "host/host_values.h"
#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/money.h"
#include "standin/talmor/register/record_layout.h"
#include "standin/talmor/register_control.h"

#include "bench/bench_target.h"

namespace {

using bench::kTarget;

using bench::Clock;
namespace reg = talmor::reg;

struct Case {
  int documents;
  int kept;  // documents in the date range; all of them when equal
};
constexpr Case kCases[] = {{1000, 1000}, {10000, 10000}, {30000, 30000}, {300000, 30000}};

// The range the kept documents' date lies in, and a date outside it.
constexpr const char* kFrom = "20160401";
constexpr const char* kTo = "20160430";
constexpr const char* kInside = "20160414";
constexpr const char* kOutside = "20160314";

// Resident memory in KiB: now, and the process's peak.
#if defined(_WIN32)
long residentKb(bool peak) {
  PROCESS_MEMORY_COUNTERS m{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m)) return 0;
  return static_cast<long>((peak ? m.PeakWorkingSetSize : m.WorkingSetSize) / 1024);
}
#else
long residentKb(bool peak) {
  if (peak) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  }
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
#endif

// A register of `c.documents` documents in scan order opposite to their
// numbers, so the list's sort does real work; every documents/kept-th one is
// dated inside the range.
void generate(const Case& c) {
  const int every = c.documents / c.kept;
  reg::Register r(host::kRegister805);
  r.reserve(static_cast<std::size_t>(c.documents));
  for (int i = 0; i < c.documents; ++i) {
    reg::Document d;
    const std::string number = "PA " + std::to_string(c.documents - i) + "/2016";
    reg::setText(d.record, reg::doc::dNumber, number);
    reg::setText(d.record, reg::doc::contractorName,
                 "Zak\x92"
                 "ad Us\x92ug  Kowalski  i  Syn");
    reg::setText(d.record, reg::doc::contractorAddress,
                 "\x9C\xA2"
                 "d\xA6, ul. Piotrkowska 120");
    reg::setText(d.record, reg::doc::contractorSymbol, "KOWAL");
    reg::setText(d.record, reg::doc::issueDate, i % every == 0 ? kInside : kOutside);
    reg::setValue<std::int16_t>(d.record, reg::doc::priceFlags, static_cast<std::int16_t>(i & 1));
    reg::setValue<double>(d.record, reg::doc::grossValue, 1234500.0 + i);
    reg::setValue<std::int32_t>(d.record, reg::doc::documentKey, i + 1);
    reg::setValue<std::int32_t>(d.record, reg::doc::secondKey, 1000000 + i);
    d.items.reserve(5);
    for (int k = 0; k < 5; ++k) {
      reg::Item item;
      reg::setText(item.record, reg::item::itemName, "Kawa  mielona   250 g");
      reg::setText(item.record, reg::item::itemTextA, "K-100");
      reg::setText(item.record, reg::item::itemTextB, "szt");
      reg::setText(item.record, reg::item::itemTextC, "5901234123457");
      reg::setValue<std::int32_t>(item.record, reg::item::quantity, 2500 + k);
      reg::setValue<double>(item.record, reg::item::price, 123400.0 + k);
      const std::int16_t vat = k == 4 ? host::kVatExempt : static_cast<std::int16_t>(k);
      reg::setValue<std::int16_t>(item.record, reg::item::vatCode, vat);
      d.items.push_back(item);
    }
    r.add(std::move(d));
  }
  std::vector<reg::Register> all;
  all.push_back(std::move(r));
  talmor::registers().load(std::move(all));
  // The host's index of documents by key, which item scans use, is part of
  // the register's memory: built now rather than in the first run.
  talmor::registers().find(host::kRegister805)->withKey(0);
}

// The benchmark's own buffers: the floor's output buffer and the two chunks
// of the comparison. Touched before the memory is measured, so that they
// count with the register.
constexpr std::size_t kChunk = 1 << 16;
char floorBuffer[kChunk], chunkA[kChunk], chunkB[kChunk];

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string collapsed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// The floor: every item line of every document in the range, from the
// records, plain snprintf into a buffered file, no list, no dialogs, no host
// calls. It writes the same bytes as the export, which the benchmark checks.
double floorRun(bool filtered) {
  const auto start = Clock::now();
  std::FILE* f = std::fopen("FLOOR.TXT", "wb");
  std::setvbuf(f, floorBuffer, _IOFBF, sizeof floorBuffer);
  const reg::Register& r = *talmor::registers().find(host::kRegister805);
  char line[1024];
  for (std::size_t i = 0; i < r.size(); ++i) {
    const reg::Document& d = r.document(i);
    const std::string date(reg::textOf(d.record, reg::doc::issueDate));
    if (filtered && (date < kFrom || date > kTo)) continue;
    const std::string number(reg::textOf(d.record, reg::doc::dNumber));
    const bool gross = reg::valueOf<std::int16_t>(d.record, reg::doc::priceFlags) & 1;
    for (const reg::Item& item : d.items) {
      const auto vat = reg::valueOf<std::int16_t>(item.record, reg::item::vatCode);
      const double price = reg::valueOf<double>(item.record, reg::item::price);
      const double amount = reg::RoundAmount(gross ? price : reg::GrossFromNet(host::kGrossFromNetByRate, vat, price),
                                             host::kRoundToGrosze);
      const std::string vatText = vat == host::kVatExempt          ? "ZW"
                                  : vat == host::kVatReverseCharge ? "OP"
                                  : vat == host::kVatNotSubject    ? "NP"
                                                                   : std::string(reg::vatRate(vat).text);
      const char* kind = vat == host::kVatReverseCharge ? "O" : "T";
      const int n = std::snprintf(line, sizeof line, "%s:%s:%s:%s:%s:%s:%.2f::%s:%.3f:%s:%s:+:%s:%s:2::\r\n", "ZAKL",
                                  date.c_str(), std::string(reg::textOf(item.record, reg::item::itemTextA)).c_str(),
                                  std::string(reg::textOf(item.record, reg::item::itemTextC)).c_str(),
                                  collapsed(reg::textOf(item.record, reg::item::itemName)).c_str(), kind,
                                  amount / 10000.0, std::string(reg::textOf(item.record, reg::item::itemTextB)).c_str(),
                                  reg::valueOf<std::int32_t>(item.record, reg::item::quantity) / 1000.0,
                                  vatText.c_str(), number.c_str(), "D", "01");
      std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
  }
  std::fclose(f);
  return since(start);
}

// The lines of two files when they hold the same bytes, else -1; read a chunk
// at a time, so that the check adds nothing to the memory measured.
long sameLines(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  long lines = fa && fb ? 0 : -1;
  while (lines >= 0) {
    const std::size_t na = std::fread(chunkA, 1, kChunk, fa), nb = std::fread(chunkB, 1, kChunk, fb);
    if (na != nb || std::memcmp(chunkA, chunkB, na) != 0) lines = -1;
    if (lines < 0 || na == 0) break;
    lines += static_cast<long>(std::count(chunkA, chunkA + na, '\n'));
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return lines;
}

// One case, in this process: the line, or an empty text after a failure.
// With `instructions`, each side runs twice and its second run is dumped for
// callgrind.
std::string runCase(const Case& c, const std::string& pluginPath, bool instructions) {
  const bool filtered = c.kept != c.documents;
  talmor::reset({});
  talmor::keepDeliveredBytes(false);
  talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1");

  harness::PluginModule plugin;
  std::string error;
  if (!plugin.load(pluginPath, error)) {
    std::fprintf(stderr, "export_bench: %s\n", error.c_str());
    return {};
  }
  static int context;
  if (plugin.connect(&context, nullptr) != 0 || plugin.start(0) != 0) {
    std::fprintf(stderr, "export_bench: the plug-in refused the host\n");
    return {};
  }
  generate(c);
  for (char* b : {floorBuffer, chunkA, chunkB}) std::memset(b, 0, kChunk);
  const long before = residentKb(false);

  const std::string options = filtered
                                  ? std::string("F2 ~ '") + kFrom + "' F3 ~ '" + kTo + "' F7 ~ 'ZAKL' F8 ~ '01' F12"
                                  : std::string("F7 ~ 'ZAKL' F8 ~ '01' F12");
  const std::string delivered = talmor::config().outboxDirectory + "/DOWODY.TXT";
  // Each side runs several times and keeps its fastest run, so a passing
  // disturbance of the machine (a write-back stall, another process) does not
  // land on one side only.
  const int runs = instructions ? 2 : 7;
  double floorMs = 0, exportMs = 0;
  long lines = 0;
  for (int run = 0; run < runs; ++run) {
    const bool dumped = instructions && run == runs - 1;
    // Both sides write a new file: the last run's is removed first, untimed.
    std::filesystem::remove("FLOOR.TXT");
    if (dumped) CALLGRIND_ZERO_STATS;
    const double f = floorRun(filtered);
    if (dumped) CALLGRIND_DUMP_STATS_AT("floor");
    floorMs = run == 0 ? f : std::min(floorMs, f);

    for (const std::string& line : {options, std::string("Ctrl-INS F12")}) {
      talmor::dialogs::Script script;
      talmor::parseScript(line, script, error);
      talmor::dialogScripts().push_back(script);
    }
    talmor::deliveries().clear();
    talmor::allocationSizes().clear();
    std::filesystem::remove(delivered);  // the file itself went with the last run
    host::TableDescriptor* t = talmor::table(host::kDocumentTable);
    if (dumped) CALLGRIND_ZERO_STATS;
    const auto start = Clock::now();
    t->commandHandler(host::kCtrl1Event, host::kRegister805, 0, 0, 0, t, 0, 0, 0, 0, 0);
    const double e = since(start);
    if (dumped) CALLGRIND_DUMP_STATS_AT("export");
    exportMs = run == 0 ? e : std::min(exportMs, e);
    if (talmor::deliveries().size() != 1) {
      std::fprintf(stderr, "export_bench: nothing was delivered for N=%d\n", c.documents);
      return {};
    }
    lines = sameLines(delivered, "FLOOR.TXT");
    if (lines < 0) {
      std::fprintf(stderr, "export_bench: the export and the floor wrote different bytes for N=%d\n", c.documents);
      return {};
    }
  }
  const long peak = residentKb(true);
  const long listKb = static_cast<long>(talmor::allocationSizes().empty() ? 0
                                                                          : talmor::allocationSizes().back() / 1024);
  plugin.connect(nullptr, nullptr);

  char out[512];
  const std::string kept = filtered ? " kept=" + std::to_string(c.kept) : "";
  std::snprintf(
      out, sizeof out,
      "export target=%s N=%d%s lines=%ld ms=%.1f floor_ms=%.1f ratio=%.2f peak_kb=%ld beyond_kb=%ld list_kb=%ld",
      kTarget, c.documents, kept.c_str(), lines, exportMs, floorMs, exportMs / floorMs, peak, peak - before, listKb);
  return out;
}

// This program again with `args`; its exit code, or -1 when it did not run.
#if defined(_WIN32)
int runSelf(const std::vector<std::string>& args) {
  char self[MAX_PATH];
  if (!GetModuleFileNameA(nullptr, self, sizeof self)) return -1;
  // The arguments are joined into one command line: quote those with blanks.
  std::vector<std::string> quoted{std::string("\"") + self + "\""};
  for (const std::string& a : args) quoted.push_back(a.find(' ') == std::string::npos ? a : "\"" + a + "\"");
  std::vector<const char*> argv;
  for (const std::string& a : quoted) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::fflush(stdout);
  return static_cast<int>(_spawnv(_P_WAIT, self, argv.data()));
}
#else
int runSelf(const std::vector<std::string>& args) {
  std::vector<std::string> all{"export_bench"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif

}  // namespace

// export_bench [PLUGIN]: every case, each in a process of its own.
// export_bench --case N KEPT [PLUGIN]: one case in this process.
// export_bench --instructions N [PLUGIN]: the case N N for callgrind.
int main(int argc, char** argv) {
  const bool instructions = argc >= 3 && std::strcmp(argv[1], "--instructions") == 0;
  const bool one = instructions || (argc >= 4 && std::strcmp(argv[1], "--case") == 0);
  const int pluginArg = instructions ? 3 : one ? 4 : 1;
  const std::string pluginPath = argc > pluginArg ? argv[pluginArg] : harness::defaultPluginPath();

  if (!one) {
    for (const Case& c : kCases) {
      std::vector<std::string> args{"--case", std::to_string(c.documents), std::to_string(c.kept)};
      if (argc > 1) args.push_back(pluginPath);
      if (runSelf(args) != 0) {
        std::fprintf(stderr, "export_bench: the case N=%d kept=%d failed\n", c.documents, c.kept);
        return 1;
      }
    }
    return 0;
  }

#if !defined(MERDAL_CALLGRIND)
  if (instructions) {
    std::fprintf(stderr, "export_bench: built without valgrind's callgrind.h: no instruction counts\n");
    return 2;
  }
#endif
  const Case c{std::atoi(argv[2]), std::atoi(argv[instructions ? 2 : 3])};
  if (c.documents <= 0 || c.kept <= 0 || c.kept > c.documents || c.documents % c.kept != 0) {
    std::fprintf(stderr, "export_bench: a case is N KEPT, KEPT dividing N\n");
    return 2;
  }
  // A folder of this process's own: benchmarks may run side by side.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("merdal-export-bench-" + std::to_string(c.documents) + "-" +
                       std::to_string(
#if defined(_WIN32)
                           GetCurrentProcessId()
#else
                           getpid()
#endif
                               ));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const std::string line = runCase(c, pluginPath, instructions);
  std::filesystem::current_path(folder.parent_path());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (line.empty()) return 1;
  std::printf("%s\n", line.c_str());
  return 0;
}
