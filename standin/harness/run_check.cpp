#include "standin/harness/run_check.h"

#include <algorithm>
#include <utility>

#include "format/dowody.h"
#include "host/host_values.h"
#include "standin/harness/export_file.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register_control.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"

namespace harness {
namespace {

// The commanded table's current record: a sales document.
constexpr std::size_t kRecordSize = host::kDocumentRecordSize;

constexpr const char* kFileName = talmor::facts::kExportFile;

const std::string kNotSaved = "Dokumentu nie zapisano!"_mz;
const std::string kSaved = "Dokument został zapisany"_mz;
const std::string kDiskErrorInExport = "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"_mz;

}  // namespace

const std::vector<talmor::Message>& exportMessages() {
  static const std::vector<talmor::Message> all = {
      message("ShowMessage", "Uwaga", "Dokument został zapisany"_mz),
      message("ShowMessage", "Uwaga", kNotSaved),
      message("ShowMessage", "Błąd"_mz, "Brak dokumentów spełniających kryteria!"_mz),
      message("ShowMessage", "Błąd"_mz, "Błąd operacji dyskowej!"_mz),
      message("ShowMessage", "Błąd"_mz, "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Błąd operacji dyskowej w merdal!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Błąd podczas alokowania pamięci w merdal!\nOperacja niekompletna!"_mz),
      message("ShowMessageF", "Błąd"_mz, "Zbyt wiele dokumentów w merdal!\nLista zawiera pierwsze 32767."_mz),
  };
  return all;
}

namespace {
const std::string kBadAmountBefore = "Nieprawidłowa kwota w dokumencie "_mz;
const std::string kBadAmountAfter = "! Dokumentów nie wysłano."_mz;
}  // namespace

talmor::Message badAmountMessage(const std::string& number) {
  return message("ShowMessageF", "Błąd"_mz, kBadAmountBefore + number + kBadAmountAfter);
}

bool isExportMessage(const talmor::Message& m) {
  const auto& known = exportMessages();
  if (std::find(known.begin(), known.end(), m) != known.end()) return true;
  // The number between the two parts is a text of the lines: no byte below 0x20.
  const std::string& t = m.text;
  const std::size_t before = kBadAmountBefore.size(), after = kBadAmountAfter.size();
  if (t.size() < before + after || t.compare(0, before, kBadAmountBefore) != 0 ||
      t.compare(t.size() - after, after, kBadAmountAfter) != 0)
    return false;
  const std::string number = t.substr(before, t.size() - before - after);
  if (number.size() > 17 ||
      std::any_of(number.begin(), number.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return false;
  return m == badAmountMessage(number);
}

talmor::Message message(const char* service, const std::string& caption, const std::string& text) {
  talmor::Message m;
  m.service = service;
  m.caption = caption;
  m.text = text;
  m.flags = host::kPlainMessageFlags;
  return m;
}

std::string describe(const talmor::Message& m) {
  return m.service + " [" + talmor::toUtf8(m.caption) + "] \"" + talmor::toUtf8(m.text) + "\" flags " +
         std::to_string(m.flags);
}

RunCheck::RunCheck(std::set<unsigned> lacking) : lacking_(std::move(lacking)) {}

void RunCheck::before(host::TableDescriptor* table) {
  table_ = table;
  auto* record = static_cast<unsigned char*>(table->currentRecord);
  for (std::size_t i = 0; i < kRecordSize; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
  record_.assign(record, record + kRecordSize);
  talmor::setCommandResult(kHandlerResult);

  commandsBefore_ = talmor::commands().size();
  nestedBefore_ = talmor::nestedCommands().size();
  messagesBefore_ = talmor::messages().size();
  boxesBefore_ = winapi::boxes().size();
  deliveriesBefore_ = talmor::deliveries().size();
  attemptsBefore_ = talmor::deliveryAttempts().size();
  closingsBefore_ = talmor::fileClosings().size();
  fileBefore_ = fileBytes(kFileName);
  // What an earlier command that the host abandoned left to it.
  held_ = {talmor::liveBlocks(), talmor::liveCallbacks(), talmor::liveDialogBases(), talmor::openFiles(),
           talmor::registers().counters().open};
}

std::vector<std::string> RunCheck::after(const talmor::Command& c, std::int32_t result) const {
  std::vector<std::string> broken;
  const auto expect = [&broken](bool holds, std::string what) {
    if (!holds) broken.push_back(std::move(what));
  };

  expect(result == kHandlerResult, "the host's result does not come back");
  const auto& commands = talmor::commands();
  const auto& nested = talmor::nestedCommands();
  const std::size_t inner = nested.size() - nestedBefore_;
  expect(commands.size() == commandsBefore_ + inner + 1 && commands.back() == c,
         "not handed on exactly once with its eleven arguments");
  // Commands a dialog script delivered from inside the run reached the host's
  // handler first, each once and unchanged, and got the host's result.
  for (std::size_t i = 0; i < inner && commandsBefore_ + i < commands.size(); ++i) {
    expect(commands[commandsBefore_ + i] == nested[nestedBefore_ + i].command,
           "a command from inside a dialog not handed on unchanged");
    expect(nested[nestedBefore_ + i].result == kHandlerResult, "a command from inside a dialog lost its result");
  }
  const auto* record = static_cast<const unsigned char*>(table_->currentRecord);
  expect(record && std::equal(record_.begin(), record_.end(), record), "the current record is not put back");

  using host::Ordinal;
  if (!lacks(Ordinal::HostFree)) expect(talmor::liveBlocks() == held_.blocks, "a block is not given back");
  if (!lacks(Ordinal::DestroyCallback))
    expect(talmor::liveCallbacks() == held_.callbacks, "a callback is not destroyed");
  if (!lacks(Ordinal::WDialogBaseConstruct) && !lacks(Ordinal::WDialogBaseDestruct))
    expect(talmor::liveDialogBases() == held_.dialogBases, "the export object is not destroyed");
  if (!lacks(Ordinal::FileClose)) expect(talmor::openFiles() == held_.files, "a file is not closed");
  if (!lacks(Ordinal::ScanEnd)) expect(talmor::registers().counters().open == held_.scans, "a scan is not ended");

  const std::vector<talmor::Message> shown(talmor::messages().begin() + static_cast<std::ptrdiff_t>(messagesBefore_),
                                           talmor::messages().end());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    expect(isExportMessage(shown[i]), "not a message of the export: " + describe(shown[i]));
    for (std::size_t j = 0; j < i; ++j) expect(!(shown[j] == shown[i]), "shown twice: " + describe(shown[i]));
  }

  const auto& boxes = winapi::boxes();
  if (lacking_.empty()) expect(boxes.size() == boxesBefore_, "a binding box in a host that lacks nothing");
  for (std::size_t i = boxesBefore_; i < boxes.size(); ++i)
    for (std::size_t j = boxesBefore_; j < i; ++j)
      expect(boxes[j].text != boxes[i].text, "the same binding box twice: " + boxes[i].text);

  const auto& deliveries = talmor::deliveries();
  expect(deliveries.size() <= deliveriesBefore_ + 1, "delivered more than once");
  for (std::size_t i = deliveriesBefore_; i < deliveries.size(); ++i) {
    expect(deliveries[i].kind == host::kDocumentFileDelivery && deliveries[i].name == kFileName,
           "a delivery of another file");
    expect(dowody::read(deliveries[i].bytes).wholeRecords(),
           "the file delivered has a line that is not 18 fields and CR LF");
  }

  const auto& closings = talmor::fileClosings();
  const bool unfinished = std::any_of(closings.begin() + static_cast<std::ptrdiff_t>(closingsBefore_), closings.end(),
                                      [](const talmor::FileClosing& f) { return !f.finished; });
  if (unfinished) {
    const auto told = [&shown](const std::string& text) {
      return std::any_of(shown.begin(), shown.end(), [&text](const talmor::Message& m) { return m.text == text; });
    };
    expect(talmor::deliveryAttempts().size() == attemptsBefore_,
           "a file the host could not finish is handed to the delivery step");
    expect(!told(kSaved), "the user is told that a file the host could not finish was sent");
    expect(told(kDiskErrorInExport), "a file the host could not finish, and the user is not told");
  }

  // An unclosed file may be incomplete and, on Windows, cannot be deleted.
  if (lacks(Ordinal::FileClose)) return broken;
  // Without ShowMessage no outcome tells a refused delivery: the test that
  // takes it away looks at the file itself.
  if (lacks(Ordinal::ShowMessage)) return broken;
  const std::optional<std::string> file = fileBytes(kFileName);
  const bool refused = std::any_of(shown.begin(), shown.end(),
                                   [](const talmor::Message& m) { return m.text == kNotSaved; });
  if (refused) {
    expect(file.has_value(), "a refused delivery does not leave the file");
    if (file) expect(dowody::read(*file).wholeRecords(), "the file left has a line that is not 18 fields and CR LF");
  } else if (file) {
    expect(file == fileBefore_, "DOWODY.TXT is left other than after a refused delivery");
  }
  return broken;
}

}  // namespace harness
