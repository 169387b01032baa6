// A full export under every fault the host can put in its way: each
// allocation the export makes failing in turn, the file that cannot be
// created, the delivery refused, and each host entry missing in turn, answered
// Ignore and answered Abort. The fixture checks every command for what must
// hold on every path; the sweeps add what each fault must and must not change,
// and for the entries whose lack is their own what it leaves. Last, where each
// entry is first called, as merdal-check --host reports it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "host/talmor_entry_use.h"
#include "platform/platform.h"
#include "standin/harness/export_scenario.h"
#include "standin/harness/missing_entries.h"
#include "standin/talmor/profile.h"
#include "support/mazovia.h"

namespace {

using harness::ExportScenario;
using harness::message;

constexpr int kAbort = harness::kBoxAbort, kIgnore = harness::kBoxIgnore;
// The list grows three times (100, 200, 800 entries) and shrinks.
constexpr int kDocuments = 450;

// Register 811 in scan order: the matching documents FV 450 down to FV 001,
// and between them three that the filter turns away. Every VAT path has an
// item among the documents that get marked (FV 001, 002, 003, 005, 450).
std::string registerJson() {
  std::ostringstream j;
  j << R"({ "registers": [ { "number": 811, "documents": [)";
  const auto item = [](const char* name, int vat, const char* price) {
    return std::string(R"({ "itemName": ")") + name + R"(", "itemTextA": "A", "itemTextB": "szt", "itemTextC": "C",
               "quantity": 2, "price": )" +
           price + R"(, "vatCode": )" + std::to_string(vat) + " }";
  };
  for (int n = kDocuments; n >= 1; --n) {
    char number[16];
    std::snprintf(number, sizeof number, "FV %03d/2016", n);
    std::string items;
    if (n == 1) items = item("Kawa  mielona", 5, "12.34");
    if (n == 2) items = item("Kaucja", 8, "5") + ", " + item("Opłata", 9, "1.5");
    if (n == 3) items = item("Skrzynka", 0, "10") + ", " + item("Chleb", 1, "3.33");
    if (n == kDocuments) items = item("Woda", 3, "1.99");
    j << R"({ "vNumber": ")" << number << R"(", "contractorName": "Firma  nr )" << n << R"(", "priceFlags": )"
      << (n == 1 ? 1 : 0) << R"(, "issueDate": "20160)" << (n % 9 + 1) << R"(15", "grossValue": 10.5, "documentKey": )"
      << n << R"(, "secondKey": )" << 1000 + n << R"(, "items": [)" << items << "] },";
    if (n == 100) {
      j << R"({ "vNumber": "FV 900/2015", "contractorName": "Firma dawna", "issueDate": "20151231",
                "documentKey": 900, "secondKey": 1900 },
              { "vNumber": "FV 901/2016", "contractorName": "Inny kontrahent", "issueDate": "20160301",
                "documentKey": 901, "secondKey": 1901 },
              { "vNumber": "FV 902/2016", "contractorName": "Firma bez klucza", "issueDate": "20160301",
                "documentKey": 902, "secondKey": 0 },)";
    }
  }
  std::string text = j.str();
  text.pop_back();  // the last comma
  return text + "] } ] }";
}

const std::string kOptions = "F2 ~ '20160101' F3 ~ '20161231' F4 ~ 'firma' F7 ~ 'ZAKL' F8 ~ '01' F12";
const std::string kMarking = "INS INS INS Down INS End INS F12";  // FV 001, 002, 003, 005, 450

const auto kSaved = message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz);
const auto kNotSaved = message("ShowMessage", "Uwaga", "Dokumentu nie zapisano!"_mz);
const auto kNoMemory = message("ShowMessageF", "Błąd"_mz,
                               "Błąd podczas alokowania pamięci w merdal!\nOperacja niekompletna!"_mz);

// Whether `part` is made of whole lines, each a line of `whole`, in the same
// order (both read by the format's reader).
bool linesOf(const std::string& part, const std::string& whole) {
  const dowody::Reading p = dowody::read(part), w = dowody::read(whole);
  if (!p.wholeLines()) return false;
  std::size_t i = 0;
  for (const dowody::Line& line : w.lines)
    if (i < p.lines.size() && p.lines[i].text == line.text) ++i;
  return i == p.lines.size();
}

struct Outcome {
  std::vector<talmor::Message> messages;
  std::optional<std::string> delivered;
  std::vector<std::uint32_t> allocationSizes;
  std::int32_t listed = 0;  // rows of the list dialog
};

class FaultSweep : public ExportScenario {
 protected:
  // The plug-in started anew over the register; `fault` goes in after the
  // start, then Ctrl+1 runs through both dialogs.
  Outcome exportOnce(const std::function<void()>& fault = {}) {
    startWith(registerJson());
    if (fault) {
      fault();
      dialogsMayStayClosed();
    }
    runCommand(811, {kOptions, kMarking});
    std::int32_t listed = 0;
    for (const talmor::DialogRun& run : dialogsShown())
      if (run.dialog == 1002) listed = run.rows;
    return {shown(), delivered(), talmor::allocationSizes(), listed};
  }

  // The run without a fault, once per program.
  const Outcome& clean() {
    static const Outcome outcome = exportOnce();
    return outcome;
  }
};

TEST_F(FaultSweep, CleanRunGrowsTheListShrinksAndTakesEveryVatPath) {
  const Outcome& ok = clean();
  EXPECT_EQ(ok.messages, std::vector{kSaved});
  EXPECT_EQ(ok.listed, kDocuments);
  const auto& sizes = ok.allocationSizes;
  ASSERT_EQ(sizes.size(), 4u) << "100, 200, 800 entries, the 5 marked";
  EXPECT_EQ(sizes[1], 2 * sizes[0]);
  EXPECT_EQ(sizes[2], 8 * sizes[0]);
  EXPECT_EQ(sizes[3] * 20, sizes[0]);
  ASSERT_TRUE(ok.delivered.has_value());
  // Register order: FV 450 first; then FV 003, 002, 001 with their items.
  std::vector<std::string> vat, kind, number;
  const dowody::Reading file = dowody::read(*ok.delivered);
  EXPECT_TRUE(file.valid()) << dowody::faultList(file);
  for (const dowody::Line& line : file.lines) {
    const auto f = line.fields();
    ASSERT_EQ(f.size(), 18u) << line.text;
    kind.emplace_back(f[dowody::kKind]);
    vat.emplace_back(f[dowody::kVat]);
    number.emplace_back(f[dowody::kNumber]);
  }
  EXPECT_EQ(vat, (std::vector<std::string>{"0", "23", "8", "OP", "NP", "ZW"}));
  EXPECT_EQ(kind, (std::vector<std::string>{"T", "T", "T", "O", "T", "T"}));
  EXPECT_EQ(number.front(), "FV 450/2016");
  EXPECT_EQ(number.back(), "FV 001/2016");
}

// The k-th allocation of the export fails, for every k the export reaches.
// Where it asks for more than 100 entries beyond the block, 100 entries more
// are asked instead, and the export goes on as in the clean run; when that
// fails too, or the allocation had no smaller one to fall back on, the user is
// told once, the list keeps the entries it had room for, and whatever is
// still written is part of the clean file.
TEST_F(FaultSweep, EachAllocationFailing) {
  const Outcome ok = clean();
  const auto& sizes = ok.allocationSizes;
  const auto allocations = static_cast<unsigned>(sizes.size());
  ASSERT_GE(allocations, 4u);
  const std::uint32_t step = sizes[0];  // 100 entries
  const std::uint32_t entry = step / 100;
  unsigned fallbacks = 0;
  for (unsigned k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
    const bool shrink = k == allocations;
    const std::uint32_t had = k > 1 ? sizes[k - 2] : 0;  // the block that was to grow
    const bool fallsBack = !shrink && sizes[k - 1] > had + step;
    if (fallsBack) {
      ++fallbacks;
      const Outcome run = exportOnce([k] { talmor::failAllocation(k); });
      EXPECT_EQ(run.messages, ok.messages);
      EXPECT_EQ(run.delivered, ok.delivered);
      ASSERT_GT(run.allocationSizes.size(), k);
      EXPECT_EQ(run.allocationSizes[k], had + step) << "100 entries more instead";
    }
    // The allocation fails, and so does the one asked in its place.
    const Outcome run = exportOnce([k, fallsBack] { talmor::failAllocation(k, fallsBack ? 2 : 1); });
    EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(), kNoMemory), 1);
    if (!shrink) {
      EXPECT_EQ(run.listed, static_cast<std::int32_t>(had / entry));
    }
    if (run.delivered) {
      EXPECT_TRUE(linesOf(*run.delivered, *ok.delivered)) << *run.delivered;
    }
    if (shrink) {
      EXPECT_EQ(run.delivered, std::nullopt) << "the shrink failed: nothing written";
    }
  }
  EXPECT_EQ(fallbacks, 1u) << "the growth to 800 entries";
}

TEST_F(FaultSweep, FileCannotBeCreated) {
  const Outcome run = exportOnce([] { talmor::failFileOpen(true); });
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.delivered, std::nullopt);
  EXPECT_EQ(leftOnDisk(), std::nullopt);
}

TEST_F(FaultSweep, DeliveryRefusedLeavesTheWholeFile) {
  const std::string expected = clean().delivered.value();
  const Outcome run = exportOnce([] { talmor::refuseDelivery(true); });
  EXPECT_EQ(run.messages, std::vector{kNotSaved});
  EXPECT_EQ(leftOnDisk(), expected);
}

// ---- each host entry missing in turn ----

using harness::missingEntries;
using harness::MissingEntry;

const host::EntryUse& useOf(unsigned ordinal) {
  for (const host::EntryUse& use : host::kEntryUses)
    if (use.ordinal == ordinal) return use;
  throw std::invalid_argument("not in the entry list: " + std::to_string(ordinal));
}

// Entries whose abandoned call leaves the delivery standing: those that give
// something back to the host (the list's block and the object once the
// command was handed on, the callbacks after dialog 1002: the run gets over
// them), and the outcome's own message, which comes once the file was
// delivered. Every other entry the export reaches stops it on Abort.
struct DeliveryStands {
  bool outcomeShown;  // "Dokument został zapisany" is still shown
};

std::optional<DeliveryStands> deliveryStands(const host::EntryUse& use) {
  if (use.givesBack) return DeliveryStands{true};
  if (use.ordinal == host::ordinalOf(host::Ordinal::ShowMessage)) return DeliveryStands{false};
  return std::nullopt;
}

class EntrySweep : public FaultSweep, public ::testing::WithParamInterface<MissingEntry> {};

// The entry goes after the start: what the start-up binds is bound already,
// and an entry the export never calls changes nothing. An entry it calls is
// reported once; Ignore goes on with the entry's fallback, Abort ends the
// command as a stop: nothing delivered and nothing shown but the box. The
// fixture's checks hold in every case (record put back, handed on once).
TEST_P(EntrySweep, ExportEndsSoundly) {
  const MissingEntry& c = GetParam();
  const Outcome ok = clean();
  const Outcome run = exportOnce([&] {
    hostLacks(c.ordinal);
    winapi::boxAnswers() = {c.answer};
  });
  const host::EntryUse& use = useOf(c.ordinal);
  const std::optional<DeliveryStands> late = deliveryStands(use);
  const auto& boxes = winapi::boxes();
  if (boxes.empty()) {
    // HostDelete gives back what the host deletes itself: merdal never calls it.
    EXPECT_TRUE(!late || use.at == host::FirstCall::HostDeletes) << "listed as reached, but not reached";
    EXPECT_EQ(run.messages, ok.messages) << "not called after the start: nothing changes";
    EXPECT_EQ(run.delivered, ok.delivered);
    return;
  }
  ASSERT_EQ(boxes.size(), 1u) << "reported once";
  EXPECT_NE(boxes[0].text.find("brak wpisu  " + std::to_string(c.ordinal) + " \n"), std::string::npos) << boxes[0].text;
  if (c.answer != kAbort) return;
  if (late) {
    EXPECT_EQ(run.delivered, ok.delivered) << "delivered before the call";
    EXPECT_EQ(run.messages, late->outcomeShown ? ok.messages : std::vector<talmor::Message>{});
  } else {
    EXPECT_EQ(run.delivered, std::nullopt) << "the run stops: nothing delivered";
    EXPECT_EQ(run.messages, std::vector<talmor::Message>{}) << "and nothing shown but the box";
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, EntrySweep, ::testing::ValuesIn(missingEntries()),
                         [](const auto& info) { return harness::caseName(info.param); });

// ---- what the lack of an entry leaves, where it is the entry's own ----

// Every line of a file as its fields.
using Fields = std::vector<std::vector<std::string>>;
Fields fieldsOf(const std::string& file) {
  Fields out;
  for (const dowody::Line& line : dowody::read(file).lines) {
    std::vector<std::string> f;
    for (std::string_view field : line.fields()) f.emplace_back(field);
    out.push_back(std::move(f));
  }
  return out;
}

// The clean file's lines with one field of each as `value` makes it.
Fields cleanWith(const std::string& clean, std::size_t field,
                 const std::function<std::string(const std::vector<std::string>&)>& value) {
  Fields out = fieldsOf(clean);
  for (auto& f : out) f[field] = value(f);
  return out;
}

bool isRateFree(const std::string& vat) { return vat == "ZW" || vat == "OP" || vat == "NP"; }

// After Ignore the export of wrong data goes on to a file the host takes and
// reports as saved, what merdal-check --host's note says of it: the clean
// file but for what the entry's zero changes. FV 001 is the one document with
// gross prices. Without CompareDates the list also holds FV 900/2015, dated
// before the period: it sorts last, so End marks it (it has no items) in
// place of FV 450.
struct WrongData {
  host::Lack lack;
  std::function<Fields(const std::string& clean)> expected;
};

const WrongData kWrongData[] = {
    {host::Lack::NoItems, [](const std::string&) { return Fields{}; }},
    {host::Lack::NothingWritten, [](const std::string&) { return Fields{}; }},
    {host::Lack::ZeroPrices,
     [](const std::string& c) { return cleanWith(c, dowody::kPrice, [](const auto&) { return "0.00"; }); }},
    {host::Lack::ZeroNetPrices,
     [](const std::string& c) {
       return cleanWith(c, dowody::kPrice, [](const auto& f) {
         return f[dowody::kNumber] == "FV 001/2016" ? f[dowody::kPrice] : std::string("0.00");
       });
     }},
    {host::Lack::ZeroDates,
     [](const std::string& c) { return cleanWith(c, dowody::kDate, [](const auto&) { return "00000000"; }); }},
    {host::Lack::NoVatRate,
     [](const std::string& c) {
       return cleanWith(c, dowody::kVat,
                        [](const auto& f) { return isRateFree(f[dowody::kVat]) ? f[dowody::kVat] : std::string(); });
     }},
    {host::Lack::NoPeriod,
     [](const std::string& c) {
       Fields out;
       for (auto& f : fieldsOf(c))
         if (f[dowody::kNumber] != "FV 450/2016") out.push_back(f);
       return out;
     }},
};

const WrongData* wrongDataOf(host::Lack lack) {
  for (const WrongData& w : kWrongData)
    if (w.lack == lack) return &w;
  return nullptr;
}

// Each entry of the export, answered Ignore and answered Abort. Those of
// dialog 1002's keys run with its whole script: a dialog that stays open
// takes every key scripted.
class OwnLack : public FaultSweep, public ::testing::WithParamInterface<MissingEntry> {
 protected:
  Outcome exportLacking(const host::EntryUse& use, int answer, bool refused = false) {
    startWith(registerJson());
    hostLacks(use.ordinal);
    winapi::boxAnswers() = {answer};
    if (use.lack != host::Lack::RowOfKey && use.lack != host::Lack::Redraw) dialogsMayStayClosed();
    if (refused) talmor::refuseDelivery(true);
    runCommand(811, {kOptions, kMarking});
    return {shown(), delivered(), {}, listRun() ? listRun()->rows : 0};
  }
  std::optional<talmor::DialogRun> listRun() const {
    for (const talmor::DialogRun& run : dialogsShown())
      if (run.dialog == 1002) return run;
    return std::nullopt;
  }
};

std::vector<MissingEntry> entriesOfTheExport() {
  std::vector<MissingEntry> out;
  for (const MissingEntry& c : missingEntries()) {
    const host::EntryUse& use = useOf(c.ordinal);
    if (use.at == host::FirstCall::Export && !use.givesBack) out.push_back(c);
  }
  return out;
}

TEST_P(OwnLack, IsWhatTheNoteSays) {
  const MissingEntry& c = GetParam();
  const host::EntryUse& use = useOf(c.ordinal);
  const Outcome ok = clean();
  const std::string okFile = ok.delivered.value();
  const Outcome run = exportLacking(use, c.answer);
  if (winapi::boxes().empty()) {
    // Not called in this export (ShowMessageF, a message of a fault only):
    // the sweep above shows it changes nothing.
    EXPECT_EQ(use.lack, host::Lack::AsFirstCall) << "a lack of its own that the export never meets";
    return;
  }
  ASSERT_EQ(winapi::boxes().size(), 1u);
  const auto keys = [&] { return listRun().value().keys; };
  const auto marks = [](const talmor::dialogs::KeyCall& k) {
    return k.key == host::key::kIns || k.key == host::key::kCtrlIns;
  };

  switch (use.lack) {
    case host::Lack::Outcome:
      // The host took the file; only the outcome is not shown, and the file
      // is gone as after every delivery. Refused, the file stays.
      EXPECT_EQ(run.delivered, ok.delivered);
      EXPECT_TRUE(run.messages.empty());
      EXPECT_EQ(leftOnDisk(), std::nullopt) << "delivered: gone";
      {
        const Outcome refused = exportLacking(use, c.answer, true);
        EXPECT_EQ(refused.delivered, std::nullopt);
        EXPECT_TRUE(refused.messages.empty());
        EXPECT_EQ(leftOnDisk(), okFile) << "not delivered: it stays";
      }
      break;
    case host::Lack::RowOfKey:
      // The list stays open to its F12, no key marks, and the export ends
      // without a word.
      EXPECT_EQ(run.listed, ok.listed);
      EXPECT_EQ(listRun()->code, host::kClosedByOk);
      for (const auto& k : keys()) {
        if (marks(k)) {
          EXPECT_EQ(k.result, 0) << "a key marked";
        }
      }
      EXPECT_TRUE(run.messages.empty());
      EXPECT_EQ(run.delivered, std::nullopt);
      EXPECT_EQ(leftOnDisk(), std::nullopt);
      break;
    case host::Lack::Redraw:
      EXPECT_EQ(listRun()->code, host::kClosedByOk);
      if (c.answer == kIgnore) {
        // The keys mark, unredrawn, and F12 sends what they marked.
        for (const auto& k : keys()) {
          if (marks(k)) {
            EXPECT_EQ(k.result, host::kKeyHandled);
          }
        }
        EXPECT_EQ(run.messages, ok.messages);
        EXPECT_EQ(run.delivered, ok.delivered);
      } else {
        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(run.delivered, std::nullopt);
        EXPECT_EQ(leftOnDisk(), std::nullopt);
      }
      break;
    default:
      if (c.answer == kAbort) {
        EXPECT_EQ(run.delivered, std::nullopt) << "Abort: nothing sent";
        break;
      }
      if (const WrongData* w = wrongDataOf(use.lack)) {
        ASSERT_NE(use.lack, host::Lack::AsFirstCall);
        EXPECT_EQ(run.messages, std::vector{kSaved}) << "reported as saved";
        ASSERT_TRUE(run.delivered.has_value()) << "the host took the file";
        EXPECT_EQ(fieldsOf(*run.delivered), w->expected(okFile)) << *run.delivered;
        EXPECT_NE(*run.delivered, okFile) << "the fixture shows the change";
        if (use.lack == host::Lack::NoPeriod) {
          EXPECT_EQ(run.listed, ok.listed + 1) << "FV 900/2015 listed too";
        }
        break;
      }
      // Every other entry of the export: after Ignore, nothing of wrong data
      // is reported as delivered.
      ASSERT_EQ(use.lack, host::Lack::AsFirstCall);
      if (run.delivered && run.messages == std::vector{kSaved}) {
        EXPECT_EQ(run.delivered, ok.delivered) << "wrong data delivered, and no lack of its own says so";
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, OwnLack, ::testing::ValuesIn(entriesOfTheExport()),
                         [](const auto& info) { return harness::caseName(info.param); });

// ---- where each entry is first called ----

// What host/talmor_entry_use.h says of every entry, answered Ignore and Abort:
// with the entry missing from the load on, its box comes at connect, at
// start, at a register command that is not the export, in the export, or
// not at all. A box at connect refuses the host, with a "STOP!!!" report; one
// at start leaves the start standing; ShowError comes only when the register
// cannot be hooked, and that start refuses; ConvertCodePage has no box, and
// the box of another entry then comes unconverted. What each answer leaves
// is checked where the report tells it: after the start, at the command
// that is not the export, and in two exports, the second as the first
// without a box (the sweep above shows each entry's effect on the export).
struct FirstCallCase {
  const host::EntryUse* use;
  int answer;
};

void PrintTo(const FirstCallCase& c, std::ostream* os) {
  *os << c.use->name << (c.answer == kIgnore ? " Ignore" : " Abort");
}

std::vector<FirstCallCase> firstCallCases() {
  std::vector<FirstCallCase> out;
  for (const host::EntryUse& use : host::kEntryUses)
    if (use.kind != host::EntryKind::LoadTime)
      for (int answer : {kIgnore, kAbort}) out.push_back({&use, answer});
  return out;
}

class FirstCall : public ExportScenario, public ::testing::WithParamInterface<FirstCallCase> {
 protected:
  // The export as the sweep runs it, in the plug-in started by the test.
  Outcome exportAgain() {
    runCommand(811, {kOptions, kMarking});
    std::int32_t listed = 0;
    for (const talmor::DialogRun& run : dialogsShown())
      if (run.dialog == 1002) listed = run.rows;
    return {shown(), delivered(), {}, listed};
  }
};

bool isNotice(const talmor::Message& m) { return m.service == "RunBuiltinDialog"; }

TEST_P(FirstCall, TheBoxComesWhereTheEntryListSays) {
  const host::EntryUse& use = *GetParam().use;
  const int answer = GetParam().answer;
  using host::FirstCall;
  load();
  std::string error;
  ASSERT_TRUE(talmor::loadRegistersText(registerJson(), error)) << error;
  hostLacks(use.ordinal);
  winapi::boxAnswers() = {answer};
  talmor::builtinDialogAnswers() = {1};  // the notice, when it comes, confirmed
  const auto boxes = [] { return winapi::boxes().size(); };

  const std::int32_t connected = connect();
  if (use.at == FirstCall::Connect) {
    EXPECT_EQ(boxes(), 1u) << "reported at connect";
    EXPECT_EQ(connected, -1) << "the host refused";
    EXPECT_EQ(start(1), 0);
    ASSERT_EQ(talmor::messages().size(), 1u);
    EXPECT_EQ(talmor::messages()[0].caption, "STOP!!!");
    return;
  }
  EXPECT_EQ(boxes(), 0u) << "not called at connect";
  ASSERT_EQ(connected, 0);
  if (use.at == FirstCall::StartRefused) {
    talmor::setTable(host::kDocumentTable, 1200);  // the register cannot be hooked
    EXPECT_EQ(start(0), -1);
    EXPECT_EQ(boxes(), 1u) << "reported as the start refuses";
    return;
  }
  const std::string caption = "POWAŻNY BŁĄD WTYCZKI"_mz;
  if (use.at == FirstCall::BoxOnly) {
    hostLacks(host::ordinalOf(host::Ordinal::RunBuiltinDialog));  // a box at start
    EXPECT_EQ(start(0), 0);
    ASSERT_EQ(boxes(), 1u) << "the other entry's box only";
    EXPECT_NE(winapi::boxes()[0].text.find("brak wpisu  52023 \n"), std::string::npos) << winapi::boxes()[0].text;
    EXPECT_EQ(winapi::boxes()[0].caption, caption) << "not converted";
    return;
  }

  // The start, with the notice due.
  EXPECT_EQ(start(0), 0) << "started all the same";
  const bool atStart = use.at == FirstCall::Start || use.at == FirstCall::Notice;
  ASSERT_EQ(boxes(), atStart ? 1u : 0u) << "reported at start, or not before a command";
  if (boxes()) {
    EXPECT_NE(winapi::boxes()[0].caption, caption) << "converted, the host being able to";
  }
  const auto& started = talmor::messages();
  const bool noticeShown = std::any_of(started.begin(), started.end(), isNotice);
  const auto pytaj = talmor::profileValue("merdal.ini", "merdal", "Pytaj");
  if (atStart) {
    // No notice shown and none confirmed: it is due at the next start again.
    // The ini service ignored shows it and stores nothing.
    const bool ini = use.at == FirstCall::Start;
    EXPECT_EQ(noticeShown, ini && answer == kIgnore);
    EXPECT_EQ(pytaj, ini || answer == kAbort ? std::nullopt : std::optional<std::string>("0"));
  } else {
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(pytaj, "1") << "confirmed";
  }

  // A register command other than the export: the export object is made and
  // destroyed all the same, nothing else.
  dialogsMayStayClosed();
  runCommand(811, {}, host::kCtrl1Event + 1);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(dialogsShown().empty());
  ASSERT_EQ(boxes(), atStart || use.at == FirstCall::Command ? 1u : 0u)
      << "reported at the first command of any kind, or not before the export";

  // The export. Dialog 1002's callbacks are the host's calls through merdal;
  // the stand-in calls none of the object's own operations and never deletes
  // the object through its table, and merdal itself never calls those.
  const Outcome first = exportAgain();
  const bool byExport = use.at == FirstCall::Export ||
                        (use.at == FirstCall::HostCalls && use.kind == host::EntryKind::Typed);
  if (byExport) {
    EXPECT_LE(boxes(), 1u) << "reported in the export, if it calls it";
    if (use.at == FirstCall::HostCalls) {
      EXPECT_EQ(boxes(), 1u) << "the host calls it in dialog 1002";
    }
  } else {
    EXPECT_EQ(boxes(), atStart || use.at == FirstCall::Command ? 1u : 0u) << "not reported in the export";
  }
  const bool stopsEveryExport = (use.at == FirstCall::Start || use.at == FirstCall::Command) && answer == kAbort &&
                                !use.givesBack;
  if (stopsEveryExport) {
    // Only the box, once: every later export is handed on silently.
    EXPECT_TRUE(first.messages.empty());
    EXPECT_TRUE(dialogsShown().empty()) << "no dialog";
    EXPECT_EQ(first.delivered, std::nullopt);
  } else if (use.at == FirstCall::Start) {
    EXPECT_EQ(first.messages, std::vector{kSaved}) << "the options typed in are used";
    EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Opcje"), std::nullopt) << "never stored";
  } else if (use.at == FirstCall::HostCalls && use.kind == host::EntryKind::Typed) {
    // Ignore: no row to mark, or no key that marks; Abort: the host's own
    // exception in the dialog, which ends it.
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(first.delivered, std::nullopt) << "nothing sent";
    const auto& translated = talmor::translatedExceptions();
    EXPECT_EQ(std::count(translated.begin(), translated.end(), platform::kMissingProcedure), answer == kAbort ? 1 : 0);
  } else if (!byExport) {
    EXPECT_EQ(first.messages, std::vector{kSaved}) << "nothing changes";
    EXPECT_TRUE(first.delivered.has_value());
  }

  // Once more: no box, and the export ends as the first one did.
  const std::size_t reported = boxes();
  const Outcome second = exportAgain();
  EXPECT_EQ(boxes(), reported) << "no box twice";
  EXPECT_EQ(second.messages, first.messages);
  EXPECT_EQ(second.delivered, first.delivered);
  EXPECT_EQ(second.listed, first.listed);
  EXPECT_EQ(detach(), 0);

  if (use.at == FirstCall::Notice) {
    // The notice confirmed: not called at all.
    load();
    hostLacks(use.ordinal);
    talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1");
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(start(0), 0);
    EXPECT_TRUE(winapi::boxes().empty()) << "the notice is not due";
  }
}

// In a host that merdal refuses (another interface version, or other record
// sizes), the refusal report calls the entries the list names for it, and no
// other: with one of them missing its box comes there.
TEST_P(FirstCall, TheRefusalReportCallsWhatTheEntryListSays) {
  const host::EntryUse& use = *GetParam().use;
  if (use.at == host::FirstCall::Connect) return;  // met before the report
  std::size_t reached = 0;
  for (const bool otherVersion : {true, false}) {
    SCOPED_TRACE(otherVersion ? "another version" : "other sizes");
    config.apiVersion = otherVersion ? 0x71 : 0x70;
    config.documentRecordSize = static_cast<std::int16_t>(otherVersion ? 980 : 1000);
    load();
    hostLacks(use.ordinal);
    winapi::boxAnswers() = {GetParam().answer};
    EXPECT_EQ(connect(), -1);
    EXPECT_EQ(winapi::boxes().size(), 0u) << "not called at connect";
    EXPECT_EQ(start(1), 0);
    ASSERT_LE(winapi::boxes().size(), 1u);
    reached += winapi::boxes().size();
  }
  EXPECT_EQ(reached != 0, use.inRefusalReport) << "called by a refusal report";
}

INSTANTIATE_TEST_SUITE_P(Entries, FirstCall, ::testing::ValuesIn(firstCallCases()), [](const auto& info) {
  return std::string(info.param.use->name) + (info.param.answer == kIgnore ? "_Ignore" : "_Abort");
});

// ---- abandoned by the host at each host call of the export ----

// The host gives the export up from inside a service, with an exception of
// its own caught outside the plug-in: at the first and at the last call of
// every entry the command calls, those inside its dialogs and after the
// hand-on too. The host's catch gets its exception, and the next Ctrl+1
// exports as the clean run, with every check of the fixture. On both targets
// the host's catch unwinds the plug-in's frame: the record is the one the
// command found, and the file and the list block are given back, but where
// the host gave up inside the very call that gives them back.
class HostAbandons : public FaultSweep {
 protected:
  // Ctrl+1 once more in the host as it stands, through both dialogs.
  Outcome exportAgain() {
    runCommand(811, {kOptions, kMarking});
    return {shown(), delivered(), talmor::allocationSizes(), 0};
  }

  // Calls of each entry during the clean export, after the start.
  std::vector<std::pair<const host::EntryUse*, unsigned>> callsOfTheExport() {
    startWith(registerJson());
    std::vector<unsigned> before;
    for (const host::EntryUse& use : host::kEntryUses) before.push_back(talmor::hostCalls(use.ordinal));
    runCommand(811, {kOptions, kMarking});
    std::vector<std::pair<const host::EntryUse*, unsigned>> out;
    std::size_t i = 0;
    for (const host::EntryUse& use : host::kEntryUses) {
      const unsigned n = talmor::hostCalls(use.ordinal) - before[i++];
      if (n) out.emplace_back(&use, n);
    }
    return out;
  }
};

// Called once the command was handed on, as the export object goes.
bool afterTheHandOn(host::Ordinal entry) {
  return entry == host::Ordinal::HostFree || entry == host::Ordinal::WDialogBaseDestruct;
}

TEST_F(HostAbandons, AtEachHostCallOfTheExport) {
  const Outcome ok = clean();
  const auto calls = callsOfTheExport();
  ASSERT_GE(calls.size(), 20u) << "the export's own calls, counted";
  for (const auto& [use, n] : calls) {
    for (const unsigned k : {1u, n}) {
      SCOPED_TRACE(std::string(use->name) + " call " + std::to_string(k) + " of " + std::to_string(n));
      const auto entry = static_cast<host::Ordinal>(use->ordinal);
      startWith(registerJson());
      dialogsMayStayClosed();
      talmor::abandonAt(entry, k);
      const Abandoned run = runAbandoned(811, {kOptions, kMarking});
      EXPECT_EQ(run.caught, talmor::kHostExceptionCode) << "the host's catch got its own exception";
      EXPECT_EQ(run.handedOn, afterTheHandOn(entry));
      EXPECT_TRUE(run.recordPutBack) << "the record the command found";
      const bool inAllocator = entry == host::Ordinal::HostRealloc || entry == host::Ordinal::HostFree;
      EXPECT_LE(talmor::liveBlocks(), inAllocator ? 1u : 0u) << "the list block given back";
      const bool inClose = entry == host::Ordinal::FileClose;
      EXPECT_EQ(talmor::openFiles(), inClose ? 1u : 0u) << "the export file closed";
      EXPECT_EQ(leftOnDisk(), std::nullopt) << "no half-written or undelivered DOWODY.TXT";
#if defined(_WIN32)
      // The host gave up inside its own FileClose and holds the file open: on
      // Windows its next delivery cannot place the copy of it, whatever the
      // plug-in does.
      const bool fileHeldByTheHost = inClose;
#else
      const bool fileHeldByTheHost = false;
#endif
      const Outcome next = exportAgain();
      if (!fileHeldByTheHost) {
        EXPECT_EQ(next.messages, ok.messages);
        EXPECT_EQ(next.delivered, ok.delivered);
      }
      if (n == 1) break;
    }
  }
}

}  // namespace
