// The whole export in-process, on generated registers of 1,000, 10,000 and
// 30,000 documents with 5 items each, all matching and all marked, against the
// floor: the same lines from the same records with plain formatting and
// buffered output and nothing else. Ends with one line per size:
//   export N=<documents> lines=<lines> ms=<export> floor_ms=<floor> ratio=<export/floor> peak_kb=<peak>
// Both times are the fastest of five runs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/harness/export_file.h"
#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/money.h"
#include "standin/talmor/register/record_layout.h"
#include "standin/talmor/register_control.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace reg = talmor::reg;

// A register of n documents in scan order opposite to their numbers, so the
// list's sort does real work.
void generate(int n) {
  reg::Register r(805);
  for (int i = 0; i < n; ++i) {
    reg::Document d;
    const std::string number = "PA " + std::to_string(n - i) + "/2016";
    reg::setText(d.record, reg::doc::dNumber, number);
    reg::setText(d.record, reg::doc::contractorName, "Zak\x92" "ad Us\x92ug  Kowalski  i  Syn");
    reg::setText(d.record, reg::doc::contractorAddress, "\x9C\xA2" "d\xA6, ul. Piotrkowska 120");
    reg::setText(d.record, reg::doc::contractorSymbol, "KOWAL");
    reg::setText(d.record, reg::doc::issueDate, "20160414");
    reg::setValue<std::int16_t>(d.record, reg::doc::priceFlags, static_cast<std::int16_t>(i & 1));
    reg::setValue<double>(d.record, reg::doc::grossValue, 1234500.0 + i);
    reg::setValue<std::int32_t>(d.record, reg::doc::documentKey, i + 1);
    reg::setValue<std::int32_t>(d.record, reg::doc::secondKey, 1000000 + i);
    for (int k = 0; k < 5; ++k) {
      reg::Item item;
      reg::setText(item.record, reg::item::itemName, "Kawa  mielona   250 g");
      reg::setText(item.record, reg::item::itemTextA, "K-100");
      reg::setText(item.record, reg::item::itemTextB, "szt");
      reg::setText(item.record, reg::item::itemTextC, "5901234123457");
      reg::setValue<std::int32_t>(item.record, reg::item::quantity, 2500 + k);
      reg::setValue<double>(item.record, reg::item::price, 123400.0 + k);
      reg::setValue<std::int16_t>(item.record, reg::item::vatCode, static_cast<std::int16_t>(k == 4 ? 5 : k));
      d.items.push_back(item);
    }
    r.add(std::move(d));
  }
  std::vector<reg::Register> all;
  all.push_back(std::move(r));
  talmor::registers().load(std::move(all));
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string collapsed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// The floor: every item line from the records, plain snprintf into a buffered
// file, no list, no dialogs, no host calls. It writes the same bytes as the
// export, which the benchmark checks.
double floorRun() {
  const auto start = Clock::now();
  std::FILE* f = std::fopen("FLOOR.TXT", "wb");
  static char buffer[1 << 16];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  const reg::Register& r = *talmor::registers().find(805);
  char line[1024];
  for (std::size_t i = 0; i < r.size(); ++i) {
    const reg::Document& d = r.document(i);
    const std::string number(reg::textOf(d.record, reg::doc::dNumber));
    const bool gross = reg::valueOf<std::int16_t>(d.record, reg::doc::priceFlags) & 1;
    for (const reg::Item& item : d.items) {
      const auto vat = reg::valueOf<std::int16_t>(item.record, reg::item::vatCode);
      const double price = reg::valueOf<double>(item.record, reg::item::price);
      const double amount = reg::RoundAmount(gross ? price : reg::GrossFromNet(1, vat, price), 100);
      const std::string vatText = vat == 5 ? "ZW" : vat == 8 ? "OP" : vat == 9 ? "NP" : std::string(reg::vatRate(vat).text);
      const int n = std::snprintf(
          line, sizeof line, "%s:%s:%s:%s:%s:%s:%.2f::%s:%.3f:%s:%s:+:%s:%s:2::\r\n", "ZAKL", "20160414",
          std::string(reg::textOf(item.record, reg::item::itemTextA)).c_str(),
          std::string(reg::textOf(item.record, reg::item::itemTextC)).c_str(),
          collapsed(reg::textOf(item.record, reg::item::itemName)).c_str(), vat == 8 ? "O" : "T", amount / 10000.0,
          std::string(reg::textOf(item.record, reg::item::itemTextB)).c_str(),
          reg::valueOf<std::int32_t>(item.record, reg::item::quantity) / 1000.0, vatText.c_str(), number.c_str(), "D",
          "01");
      std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
  }
  std::fclose(f);
  return since(start);
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const auto folder = std::filesystem::temp_directory_path() / "merdal-export-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  talmor::reset({});
  talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1");

  harness::PluginModule plugin;
  std::string error;
  if (!plugin.load(argc > 1 ? argv[1] : harness::defaultPluginPath(), error)) {
    std::fprintf(stderr, "export_bench: %s\n", error.c_str());
    return 1;
  }
  static int context;
  if (plugin.connect(&context, nullptr) != 0 || plugin.start(0) != 0) {
    std::fprintf(stderr, "export_bench: the plug-in refused the host\n");
    return 1;
  }

  // Each side runs several times and keeps its fastest run, so a passing
  // disturbance of the machine (a write-back stall, another process) does not
  // land on one side only.
  constexpr int kRuns = 5;
  std::vector<std::string> results;
  for (int n : {1000, 10000, 30000}) {
    generate(n);
    double floorMs = 0, exportMs = 0;
    long lines = 0;
    for (int run = 0; run < kRuns; ++run) {
      const double f = floorRun();
      floorMs = run == 0 ? f : std::min(floorMs, f);

      for (const char* line : {"F7 ~ 'ZAKL' F8 ~ '01' F12", "Ctrl-INS F12"}) {
        talmor::dialogs::Script script;
        talmor::parseScript(line, script, error);
        talmor::dialogScripts().push_back(script);
      }
      talmor::deliveries().clear();
      host::TableDescriptor* t = talmor::table(host::kDocumentTable);
      const auto start = Clock::now();
      t->commandHandler(231, 805, 0, 0, 0, t, 0, 0, 0, 0, 0);
      const double e = since(start);
      exportMs = run == 0 ? e : std::min(exportMs, e);
      if (talmor::deliveries().size() != 1) {
        std::fprintf(stderr, "export_bench: nothing was delivered for N=%d\n", n);
        return 1;
      }
      if (talmor::deliveries().back().bytes != harness::fileBytes("FLOOR.TXT")) {
        std::fprintf(stderr, "export_bench: the export and the floor wrote different bytes for N=%d\n", n);
        return 1;
      }
      lines = 0;
      for (char c : talmor::deliveries().back().bytes) lines += c == '\n';
    }
    talmor::deliveries().clear();
    char out[256];
    std::snprintf(out, sizeof out, "export N=%d lines=%ld ms=%.1f floor_ms=%.1f ratio=%.2f peak_kb=%ld", n, lines,
                  exportMs, floorMs, exportMs / floorMs, peakKb());
    results.push_back(out);
  }
  plugin.connect(nullptr, nullptr);
  for (const std::string& r : results) std::printf("%s\n", r.c_str());
  return 0;
}
