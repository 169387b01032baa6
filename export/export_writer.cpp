#include "export/export_writer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "export/register_scan.h"
#include "host/host_api.h"
#include "host/host_values.h"
#include "platform/platform.h"
#include "support/bounded_text.h"
#include "support/messages.h"
#include "support/word_bytes.h"

namespace merdal {
namespace {

// 18 fields: firm, date, texts A and C, name, O/T, price, -, text B,
// quantity, VAT, number, +, V/D, branch, 2, -, -.
constexpr const char* kLineFormat = "%s:%s:%s:%s:%s:%s:%.2f::%s:%.3f:%s:%s:+:%s:%s:2::\n";

// Every item of every marked document that still passes the filter, in the
// register's order. Both scans end on every path out of here. The writing
// stops at the first line that is not written: at an amount that is not a
// number (`badNumber` then holds the document's number as its lines write
// it), or at a line the host failed to write.
LineOutcome writeMarkedDocuments(CZrobListeDokumentow& list, host::u16 reg, host::TableDescriptor* documents,
                                 host::TableDescriptor* items, char (&badNumber)[sizeof LineDocument::number],
                                 WrittenCount& count) {
  const SalesDocumentRecord document(documents->currentRecord);
  const SalesItemRecord item(items->currentRecord);

  RegisterScan scan(list.openScans());
  host::PrepareRegisterKey(reg, nullptr, scan.key(), 0);
  if (scan.begin(documents, reg)) {
    while (scan.next()) {
      // The list is looked at first: it asks the host nothing, and a document
      // that is not in it is not written whatever the filter says.
      if (list.IsNotListed(document)) continue;
      if (list.IsRejected(document)) continue;
      RegisterScan itemScan(list.openScans());
      host::PrepareRegisterKey(host::GetItemRegister(reg), nullptr, itemScan.key(), document.documentKey());
      if (itemScan.begin(items, host::GetItemRegister(reg))) {
        // Made at the first item: a document without items asks the host nothing.
        std::optional<LineDocument> fields;
        while (itemScan.next()) {
          if (!fields) fields.emplace(document, reg, list.options());
          const LineOutcome line = WriteItemLine(list, *fields, item, count);
          if (line == LineOutcome::Written) continue;
          if (line == LineOutcome::NotANumber) text::copy(badNumber, fields->number);
          return line;  // the scans end with their objects
        }
      }
      itemScan.end();
    }
  }
  scan.end();
  return LineOutcome::Written;
}

// `value` in decimal, zero-padded to `width` characters with the sign counted,
// as "%0<width>d" writes it.
char* appendPadded(char* out, int value, int width) {
  char digits[8];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *out++ = '-';
    --width;
  }
  for (int pad = width - count; pad > 0; --pad) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

bool breaksLine(char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; }

// The text in the `Room` bytes at `field`, up to its zero or the end of the
// room, copied into `out` with a zero after it and mended as mendFieldText()
// mends. It runs for every text of every line, so it works on eight bytes at
// a time: `out` is whole words with room for the zero, and the bytes after
// the room are zero.
template <std::size_t Room, std::size_t Size>
void copyMendedRoom(char (&out)[Size], const char* field) {
  static_assert(Size % 8 == 0 && Size > Room && std::endian::native == std::endian::little);
  std::memcpy(out, field, Room);
  std::memset(out + Room, 0, Size - Room);
  for (std::size_t i = 0;; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, out + i, sizeof w);
    const std::uint64_t zero = word_bytes::zeros(w);
    // A byte below 0x20 (the zero too), or a colon.
    const std::uint64_t breaking = word_bytes::controls(w) | word_bytes::equal(w, ':');
    if (breaking == 0) continue;
    const std::uint64_t blanks = (breaking >> 7) * 0xFF;  // each marked byte whole
    w = (w & ~blanks) | (word_bytes::spread<std::uint64_t>(' ') & blanks);
    std::memcpy(out + i, &w, sizeof w);
    if (zero != 0) {
      out[i + static_cast<std::size_t>(std::countr_zero(zero)) / 8] = 0;  // the text's end
      return;
    }
  }
}

// A record text as it goes into a field: the field's room copied bounded,
// with a zero, and mended.
template <const Field& F>
struct LineFieldText {
  char bytes[lineTextSize(F.room)];
  explicit LineFieldText(const RecordView& record) {
    copyMendedRoom<F.room>(bytes, static_cast<const char*>(record.bytes()) + F.offset);
  }
  operator const char*() const { return bytes; }
};

// Deletes "DOWODY.TXT" when it goes out of scope, unless kept. The list knows
// while it is to go, for a host that abandons the export midway.
class RemoveUnlessKept {
 public:
  explicit RemoveUnlessKept(CZrobListeDokumentow& list) : list_(list) { list_.setExportFileToRemove(true); }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  ~RemoveUnlessKept() { remove(); }
  void keep() { list_.setExportFileToRemove(false); }
  // Deletes it now (once).
  void remove() {
    if (!list_.exportFileToRemove()) return;
    keep();
    platform::deleteFile(kExportFileName);
  }

 private:
  CZrobListeDokumentow& list_;
};

// Closes the export file; the list no longer holds it while the host closes
// it, so no way out closes it twice.
void closeExportFile(CZrobListeDokumentow& list) {
  void* file = list.exportFile();
  list.setExportFile(nullptr);
  host::FileClose(file);
}

}  // namespace

char* mendFieldText(char* text) {
  for (char* p = text; *p; ++p)
    if (breaksLine(*p)) *p = ' ';
  return text;
}

void formatLineDate(char* out, host::i16 year, host::i16 month, host::i16 day) {
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
    // Every part fills its width: the digits go straight to their places.
    const int parts[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                         month / 10,  month % 10,      day / 10,       day % 10};
    for (int digit : parts) *out++ = static_cast<char>('0' + digit);
    *out = 0;
    return;
  }
  out = appendPadded(out, year, 4);
  out = appendPadded(out, month, 2);
  *appendPadded(out, day, 2) = 0;
}

LineDocument::LineDocument(const SalesDocumentRecord& document, host::u16 reg, const ExportOptions& options)
    : letter(numbersFromVNumber(reg) ? "V" : "D"), gross(pricesAreGross(document)) {
  host::i16 year = 0, month = 0, day = 0;
  host::ParseDate(FieldText<doc::issueDate>(document.issueDate()), &year, &month, &day, 0);
  formatLineDate(date, year, month, day);
  const Field& numberField = numbersFromVNumber(reg) ? doc::vNumber : doc::dNumber;
  copyMendedRoom<export_line::kNumber>(number, static_cast<const char*>(document.bytes()) + numberField.offset);
  // The options keep the texts as the user typed them; the lines take mended copies.
  copyMendedRoom<export_line::kFirm>(firm, options.firmAbbreviation);
  copyMendedRoom<export_line::kBranch>(branch, options.branchSymbol);
}

LineOutcome WriteItemLine(CZrobListeDokumentow& list, const LineDocument& document, const SalesItemRecord& item,
                          WrittenCount& count) {
  const host::i16 vatCode = item.vatCode();
  char vatText[export_line::kVatTextSize];
  vatText[0] = 0;
  switch (vatCode) {
    case host::kVatExempt: text::copy(vatText, "ZW"); break;
    case host::kVatReverseCharge: text::copy(vatText, "OP"); break;
    case host::kVatNotSubject: text::copy(vatText, "NP"); break;
    default:
      host::FormatVatRate(vatText, vatCode);
      vatText[sizeof vatText - 1] = 0;
      mendFieldText(vatText);
  }

  const double amount = document.gross
                            ? host::RoundAmount(item.price(), host::kRoundToGrosze)
                            : host::RoundAmount(host::GrossFromNet(host::kGrossFromNetByRate, vatCode, item.price()),
                                                host::kRoundToGrosze);
  // "%.2f" would write nan or inf, which no reader takes for a price.
  if (!std::isfinite(amount)) return LineOutcome::NotANumber;

  LineFieldText<item::itemName> name(item);
  CollapseBlanks(name.bytes);

  const char* kind = vatCode == host::kVatReverseCharge ? "O" : "T";

  // Record texts go to the host's formatter as bounded copies, so a text
  // that fills its room without a zero ends there; every text is mended.
  const LineFieldText<item::itemTextA> textA(item);
  const LineFieldText<item::itemTextB> textB(item);
  const LineFieldText<item::itemTextC> textC(item);

  const host::i32 written = host::FilePrintf(list.exportFile(), kLineFormat, document.firm, document.date, textA, textC,
                                             name, kind, lineAmount(amount), textB, quantityUnits(item.quantity()),
                                             vatText, document.number, document.letter, document.branch);
  if (written < 0) return LineOutcome::WriteFailed;
  if (written == 0) {
    count.uncounted = true;
  } else {
    count.bytes += static_cast<std::uint64_t>(written);
    ++count.lines;
  }
  return LineOutcome::Written;
}

bool holdsWhatWasWritten(const WrittenCount& count, std::uint64_t size) {
  if (count.uncounted || count.lines == 0) return true;
  // Each line ends in "\n", which text mode stores as CR LF, and a host may
  // count the CR or not: the file is whole when it holds the bytes counted, or
  // those and a CR for every line. One in between cannot be whole by either
  // count.
  return size == count.bytes || size >= count.bytes + count.lines;
}

host::i32 ExportDocuments(CZrobListeDokumentow& list, host::u16 reg) {
  host::TableDescriptor* documents = host::GetTableDescriptor(host::kDocumentTable);
  host::TableDescriptor* items = host::GetTableDescriptor(host::kItemTable);
  if (!documents || !items || !documents->currentRecord || !items->currentRecord) {
    host::show(messages::kDiskErrorInExport);
    return 1;
  }
  if (list.KeepMarked() == 0) return 1;  // nothing marked, or the shrink failed and said so

  constexpr host::FileOpenArguments open = host::kNewTextFile;
  list.setExportFile(host::FileOpen(kExportFileName, open.mode, open.a, open.b, open.c));
  if (!list.exportFile()) return 1;
  // The file stays on the disk only when the host refused it. Every other way
  // out removes it: after the delivery, and when an abandoned host call ends
  // the export half-written or undelivered.
  RemoveUnlessKept file(list);
  char badNumber[sizeof LineDocument::number] = {};
  WrittenCount count;
  LineOutcome written = LineOutcome::Written;
  try {
    written = writeMarkedDocuments(list, reg, documents, items, badNumber, count);
  } catch (...) {
    // The file is closed on this path too; the run ends without delivery.
    try {
      closeExportFile(list);
    } catch (...) {
    }
    throw;
  }
  closeExportFile(list);

  if (written == LineOutcome::NotANumber) {
    // An amount that is not a number: the file would carry a line that its
    // reader cannot take, so nothing of it is delivered.
    file.remove();
    host::show(messages::kInvalidAmount, badNumber);
    return 1;
  }
  // A line the host could not write, or a file that after its closing holds
  // less than the host said it wrote (a full disk, a size limit): the file is
  // not the export, and the receiving side is never handed part of one. One
  // look at the file, once it is closed, and only when there is something to
  // hold it to.
  bool whole = written == LineOutcome::Written;
  if (whole && count.lines != 0 && !count.uncounted) {
    std::uint64_t size = 0;
    whole = platform::fileSize(kExportFileName, size) && holdsWhatWasWritten(count, size);
  }
  if (!whole) {
    file.remove();
    host::show(messages::kDiskErrorInExport);
    return 1;
  }

  if (host::DeliverFile(host::kDocumentFileDelivery, kExportFileName, 0, 0) != 0) {
    host::show(messages::kSaved);
    return 0;  // the file goes once the message has been shown
  }
  file.keep();
  host::show(messages::kNotSaved);
  return 1;
}

}  // namespace merdal
