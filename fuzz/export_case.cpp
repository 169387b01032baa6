// One run of the export command, built from fuzz input: the register's
// documents and items, "Opcje", the user's keys in dialogs 1003 and 1002, and
// the host's faults. After the run, everything that must hold on every path is
// checked (RunCheck); the first violation aborts, which the fuzzer records as
// a crash.
//
// The input is read front to back; past its end every byte reads as 0:
//   flags     u8   bit 0 register 811 (else 805), 1 event 232, 2 register 806,
//                  3 FileOpen fails, 4 delivery refused, 5 no table 45,
//                  6 no table 44 (both taken away after the start),
//                  7 "Opcje" is stored
//   failAt    u8   the n-th HostRealloc fails (0: none)
//   options   text "Opcje" as stored (up to 120 bytes)
//   scripts   2 x (u8 length % 33, then that many steps): dialog 1003, 1002;
//             a step is a key (0-17), typed text (18: u8 length % 10, then
//             printable characters) or clearing the field (19)
//   documents u8 count % 40, each:
//             u8 keys (documentKey low nibble, secondKey high nibble),
//             vNumber, dNumber, contractorSymbol, contractorName,
//             contractorAddress (texts), priceFlags (i16), issueDate (date),
//             grossValue (amount), u8 items % 6, each: itemName, itemTextA,
//             itemTextB, itemTextC (texts), quantity (i32), price (amount),
//             vatCode (u8 < 16 as it is, else an i16 follows)
//   text      u8 length % (room + 1), then the bytes; a full room has no zero
//   date      u8 s < 128: a valid date in 2016 from s; else a text of 29
//   amount    u8 s < 200: s x 1234 stored; else 8 raw bytes of a double
//   writes    u8 n, after the documents: the host's writes fail past 16 x n
//             bytes of a file (0: no limit)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "standin/harness/plugin_module.h"
#include "standin/harness/run_check.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/register/record_layout.h"
#include "standin/talmor/register_control.h"
#include "standin/winapi/winapi.h"
#include "support/le_bytes.h"

namespace {

using namespace talmor;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  template <class T>
  T value() {
    unsigned char raw[sizeof(T)];
    for (unsigned char& b : raw) b = byte();
    return le::read<T>(raw, 0);
  }

  std::string text(std::size_t room) {
    const std::size_t n = byte() % (room + 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(byte());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "merdal fuzz: %s\n", what.c_str());
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

const char* const kKeys[] = {"F2",    "F3",  "F4",       "F5", "F6",   "F7",   "F8",   "F12",  "Esc",
                             "Enter", "INS", "Ctrl-INS", "Up", "Down", "PgUp", "PgDn", "Home", "End"};

dialogs::Script readScript(Input& in) {
  dialogs::Script script;
  const int steps = in.byte() % 33;
  for (int i = 0; i < steps; ++i) {
    const int step = in.byte() % 20;
    if (step < 18) {
      script.steps.push_back(dialogs::Step::key(kKeys[step]));
    } else if (step == 18) {
      std::string typed;
      for (int n = in.byte() % 10; n > 0; --n) typed += static_cast<char>(0x20 + in.byte() % 0x5F);
      script.steps.push_back(dialogs::Step::type(typed));
    } else {
      script.steps.push_back(dialogs::Step::clear());
    }
  }
  return script;
}

template <std::size_t N>
void putText(std::array<unsigned char, N>& record, const reg::Field& f, Input& in) {
  reg::setText(record, f, in.text(f.size));
}

double readAmount(Input& in) {
  const std::uint8_t s = in.byte();
  return s < 200 ? s * 1234.0 : in.value<double>();
}

std::string readDate(Input& in) {
  const std::uint8_t s = in.byte();
  if (s >= 128) return in.text(reg::doc::issueDate.size);
  char date[16];
  std::snprintf(date, sizeof date, "2016%02d%02d", s % 12 + 1, s % 28 + 1);
  return date;
}

reg::Register readRegister(Input& in, std::uint16_t number) {
  reg::Register r(number);
  for (int d = in.byte() % 40; d > 0; --d) {
    reg::Document doc;
    const std::uint8_t keys = in.byte();
    reg::setValue(doc.record, reg::doc::documentKey, std::int32_t{keys & 0x0F});
    reg::setValue(doc.record, reg::doc::secondKey, std::int32_t{keys >> 4});
    putText(doc.record, reg::doc::vNumber, in);
    putText(doc.record, reg::doc::dNumber, in);
    putText(doc.record, reg::doc::contractorSymbol, in);
    putText(doc.record, reg::doc::contractorName, in);
    putText(doc.record, reg::doc::contractorAddress, in);
    reg::setValue(doc.record, reg::doc::priceFlags, in.value<std::int16_t>());
    reg::setText(doc.record, reg::doc::issueDate, readDate(in));
    reg::setValue(doc.record, reg::doc::grossValue, readAmount(in));
    for (int i = in.byte() % 6; i > 0; --i) {
      reg::Item item;
      putText(item.record, reg::item::itemName, in);
      putText(item.record, reg::item::itemTextA, in);
      putText(item.record, reg::item::itemTextB, in);
      putText(item.record, reg::item::itemTextC, in);
      reg::setValue(item.record, reg::item::quantity, in.value<std::int32_t>());
      reg::setValue(item.record, reg::item::price, readAmount(in));
      const std::uint8_t v = in.byte();
      reg::setValue(item.record, reg::item::vatCode, v < 16 ? std::int16_t{v} : in.value<std::int16_t>());
      doc.items.push_back(item);
    }
    r.add(std::move(doc));
  }
  return r;
}

// The plug-in, loaded once per process, which then works in a folder of its
// own (the export file lies in the current folder): paths handed to the
// fuzzer must be absolute.
harness::PluginModule& plugin() {
  static harness::PluginModule* module = [] {
    namespace fs = std::filesystem;
    static const fs::path folder = fs::temp_directory_path() /
                                   ("merdal-fuzz-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    fs::current_path(folder);
    std::atexit([] {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(folder, ignored);
    });
    talmor::reset();
    auto* m = new harness::PluginModule;
    std::string error;
    if (!m->load(harness::defaultPluginPath(), error)) fail(error);
    return m;
  }();
  return *module;
}

void runCase(Input& in) {
  harness::PluginModule& p = plugin();
  // The hook comes out of the last run's descriptor before the host that
  // owns it is reset; the plug-in's other state is the same for every run.
  p.connect(nullptr, nullptr);
  talmor::reset();
  winapi::reset();
  std::remove("DOWODY.TXT");
  std::remove("merdal.ini");

  const std::uint8_t flags = in.byte();
  const std::uint8_t failAt = in.byte();
  const std::string options = in.text(120);
  dialogs::Script scripts[2] = {readScript(in), readScript(in)};
  const std::uint16_t number = flags & 1 ? host::kRegister811 : host::kRegister805;
  std::vector<reg::Register> data;
  data.push_back(readRegister(in, number));
  registers().load(std::move(data));
  const std::uint8_t writes = in.byte();

  setProfileValue("merdal.ini", "merdal", "Pytaj", "1");
  if (flags & 0x80) setProfileValue("merdal.ini", "merdal", "Opcje", options);
  static int context;
  char description[128];
  check(p.connect(&context, description) == 0, "the host is refused");
  check(p.start(0) == 0, "the start is refused");
  check(messages().empty() && winapi::boxes().empty(), "the start shows something");

  host::TableDescriptor* table = registers().descriptor(host::kDocumentTable);
  if (flags & 0x08) failFileOpen(true);
  if (flags & 0x10) refuseDelivery(true);
  if (flags & 0x20) setTable(host::kItemTable, std::nullopt);
  if (flags & 0x40) setTable(host::kDocumentTable, std::nullopt);
  if (failAt) failAllocation(failAt);
  if (writes) limitWrites(16u * writes);
  for (dialogs::Script& s : scripts) dialogScripts().push_back(std::move(s));

  harness::RunCheck run;
  run.before(table);
  const Command c{flags & 2 ? host::kCtrl1Event + 1 : host::kCtrl1Event,
                  static_cast<host::u16>(flags & 4 ? 806 : number),
                  3,
                  4,
                  5,
                  table,
                  7,
                  8,
                  9,
                  10,
                  11};
  const std::int32_t result = c.passTo(table->commandHandler);
  const std::vector<std::string> broken = run.after(c, result);
  if (!broken.empty()) fail(broken.front());
  dialogScripts().clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  runCase(in);
  return 0;
}
