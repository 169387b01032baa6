// merdal-check on large files against the floor of reading the same file and
// counting its lines in this program. Files: valid lines, bare LF bytes and
// random bytes, made in a folder of this process's own in the working folder
// and removed afterwards. The checker runs as a program of its own, in table
// mode, its output to the null device; each side runs three times and keeps
// its fastest run. One line a file:
//   check target=<native|win32> file=<valid|lf|random> MB=<MiB> ms=<check>
//     floor_ms=<floor> ratio=<check/floor> peak_kb=<peak> start_kb=<start>
// peak_kb is the checker's peak resident memory on the file, start_kb its
// peak on an empty file: what the program takes before it reads anything.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// windows.h first
#include <psapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "bench/bench_target.h"

namespace {

using bench::kTarget;

using bench::Clock;
constexpr int kRuns = 3;

struct Run {
  double ms = 0;
  long peakKb = 0;
  int status = -1;
};

#if defined(_WIN32)
// The checker on `file`, its output to NUL; its peak working set is sampled
// while it runs (the last sample is taken as it ends).
Run runChecker(const std::string& program, const std::string& file) {
  Run r;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return r;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + program + "\" \"" + file + "\"";
  const auto start = Clock::now();
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(nul);
    return r;
  }
  for (;;) {
    PROCESS_MEMORY_COUNTERS m{};
    if (GetProcessMemoryInfo(pi.hProcess, &m, sizeof m))
      r.peakKb = std::max(r.peakKb, static_cast<long>(m.PeakWorkingSetSize / 1024));
    if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
  }
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  r.status = static_cast<int>(code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(nul);
  return r;
}
#else
Run runChecker(const std::string& program, const std::string& file) {
  Run r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string a0 = program, a1 = file;
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.peakKb = u.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
#endif

// The floor: the file read in the checker's pieces, its lines counted.
double floorMs(const std::string& file, std::uint64_t& lines) {
  const auto start = Clock::now();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return 0;
  std::vector<char> buffer(1 << 16);
  lines = 0;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
    lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
  std::fclose(f);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writes `mib` MiB made by `fill`, a buffer at a time.
template <class Fill>
bool make(const std::string& file, std::size_t mib, Fill&& fill) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (std::size_t i = 0; i < mib && ok; ++i) {
    fill(buffer);
    ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
  }
  return std::fclose(f) == 0 && ok;
}

// Sound lines as the export writes them, Polish letters and an undated one
// among them, repeated; the line cut by the end of a buffer goes on in the next.
class ValidLines {
 public:
  void operator()(std::vector<char>& buffer) {
    static const char* const kLines[] = {
        "ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n",
        "ZAKL:20160415:H-7:-:\xA1\xA2\x92ta herbata:O:3.50::szt:10.000:OP:PA 12/2016:+:D:01:2::\r\n",
        "ZAKL:20161231:CUK-1:worek 50 kg:Cukier bia\x92y kryszta\x92:T:149.99::kg:50.000:23:FV 1234/2016:+:V:01:2::\r\n",
        "ZAKL:00000000:M-2:mleko:Mleko 3,2% 1 l:T:-0.00::l:0.000:5:FV 7/2016:+:V:01:2::\r\n",
    };
    for (char& c : buffer) {
      if (*at_ == 0) at_ = kLines[next_++ % 4];
      c = *at_++;
    }
  }
  // The rest of the line the last buffer cut.
  std::string rest() const { return at_; }

 private:
  const char* at_ = "";
  std::size_t next_ = 0;
};

// Random bytes from a fixed seed (xorshift).
class RandomBytes {
 public:
  void operator()(std::vector<char>& buffer) {
    for (char& c : buffer) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      c = static_cast<char>(state_ >> 24);
    }
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

}  // namespace

// check_bench MERDAL-CHECK: every file, in a folder of its own under the
// working folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_bench MERDAL-CHECK\n");
    return 2;
  }
  const std::string program = argv[1];
  namespace fs = std::filesystem;
#if defined(_WIN32)
  const auto id = GetCurrentProcessId();
#else
  const auto id = getpid();
#endif
  const fs::path folder = fs::current_path() / ("check-bench-" + std::to_string(id));
  // A folder of its own: one that is there already is left alone.
  std::error_code made;
  if (!fs::create_directory(folder, made)) {
    std::fprintf(stderr, "check_bench: %s is there already, or cannot be made\n", folder.string().c_str());
    return 1;
  }
  int failed = 0;
  const std::string empty = (folder / "empty.txt").string();
  if (!make(empty, 0, [](std::vector<char>&) {})) failed = 1;
  long startKb = 0;
  for (int i = 0; i < kRuns && !failed; ++i) startKb = std::max(startKb, runChecker(program, empty).peakKb);

  struct File {
    const char* name;
    std::size_t mib;
  };
  for (const File& f : {File{"valid", 1024}, File{"lf", 100}, File{"random", 100}}) {
    if (failed) break;
    const std::string path = (folder / (std::string(f.name) + ".txt")).string();
    bool made = false;
    if (std::strcmp(f.name, "valid") == 0) {
      ValidLines lines;
      made = make(path, f.mib, lines);
      // Whole lines: the cut one ends after the last buffer.
      if (made) {
        std::FILE* out = std::fopen(path.c_str(), "ab");
        const std::string rest = lines.rest();
        made = out != nullptr && std::fwrite(rest.data(), 1, rest.size(), out) == rest.size();
        if (out != nullptr && std::fclose(out) != 0) made = false;
      }
    }
    if (std::strcmp(f.name, "lf") == 0)
      made = make(path, f.mib, [](std::vector<char>& b) { std::fill(b.begin(), b.end(), '\n'); });
    if (std::strcmp(f.name, "random") == 0) made = make(path, f.mib, RandomBytes());
    if (!made) {
      std::fprintf(stderr, "check_bench: cannot write %s\n", path.c_str());
      failed = 1;
    }
    double best = 0, bestFloor = 0;
    long peak = 0;
    std::uint64_t lines = 0;
    for (int i = 0; i < kRuns && !failed; ++i) {
      const double floor = floorMs(path, lines);
      bestFloor = i == 0 ? floor : std::min(bestFloor, floor);
      const Run r = runChecker(program, path);
      // A valid file's verdict is 0; the others have faults (1). Anything else
      // is the checker failing.
      if (r.status != (std::strcmp(f.name, "valid") == 0 ? 0 : 1)) {
        std::fprintf(stderr, "check_bench: %s on %s: exit status %d\n", program.c_str(), path.c_str(), r.status);
        failed = 1;
        break;
      }
      best = i == 0 ? r.ms : std::min(best, r.ms);
      peak = std::max(peak, r.peakKb);
    }
    std::error_code ignored;
    fs::remove(path, ignored);
    if (failed) break;
    std::printf("check target=%s file=%s MB=%zu ms=%.0f floor_ms=%.0f ratio=%.2f peak_kb=%ld start_kb=%ld\n", kTarget,
                f.name, f.mib, best, bestFloor, best / bestFloor, peak, startKb);
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove(empty, ignored);
  fs::remove(folder, ignored);
  return failed;
}
