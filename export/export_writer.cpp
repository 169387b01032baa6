#include "export/export_writer.h"

#include <optional>

#include "export/register_scan.h"
#include "host/host_api.h"
#include "host/host_values.h"
#include "platform/platform.h"
#include "support/bounded_text.h"
#include "support/mazovia.h"

namespace merdal {
namespace {

// 18 fields: firm, date, texts A and C, name, O/T, price, -, text B,
// quantity, VAT, number, +, V/D, branch, 2, -, -.
constexpr const char* kLineFormat = "%s:%s:%s:%s:%s:%s:%.2f::%s:%.3f:%s:%s:+:%s:%s:2::\n";

// Every item of every marked document that still passes the filter, in the
// register's order. Both scans end on every path out of here.
void writeMarkedDocuments(CZrobListeDokumentow& list, host::u16 reg, host::TableDescriptor* documents,
                          host::TableDescriptor* items) {
  const SalesDocumentRecord document(documents->currentRecord);
  const SalesItemRecord item(items->currentRecord);

  RegisterScan scan;
  host::PrepareRegisterKey(reg, nullptr, scan.key(), 0);
  if (scan.begin(documents, reg)) {
    while (scan.next()) {
      if (list.IsRejected(document)) continue;
      if (list.IsNotListed(document)) continue;
      RegisterScan itemScan;
      host::PrepareRegisterKey(host::GetItemRegister(reg), nullptr, itemScan.key(), document.documentKey());
      if (itemScan.begin(items, host::GetItemRegister(reg))) {
        // Made at the first item: a document without items asks the host nothing.
        std::optional<LineDocument> fields;
        while (itemScan.next()) {
          if (!fields) fields.emplace(document, reg, list.options());
          WriteItemLine(list, *fields, item);
        }
      }
      itemScan.end();
    }
  }
  scan.end();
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

// Copies at most size-1 bytes of `text`, mended as mendFieldText() mends, and
// ends the copy with a zero: one pass, as it runs for every field of a line.
void copyMended(char* out, std::size_t size, std::string_view text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  for (std::size_t i = 0; i < n; ++i) out[i] = breaksLine(text[i]) ? ' ' : text[i];
  out[n] = 0;
}

// A record text as it goes into a field: a bounded copy, mended.
template <std::size_t Size>
struct LineField {
  char bytes[Size];
  explicit LineField(std::string_view text) { copyMended(bytes, Size, text); }
  operator const char*() const { return bytes; }
};

template <const Field& F>
using LineFieldText = LineField<F.room + 1>;

// Deletes "DOWODY.TXT" when it goes out of scope, unless kept.
class RemoveUnlessKept {
 public:
  RemoveUnlessKept() = default;
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  ~RemoveUnlessKept() {
    if (!kept_) platform::deleteFile(kExportFileName);
  }
  void keep() { kept_ = true; }

 private:
  bool kept_ = false;
};

}  // namespace

char* mendFieldText(char* text) {
  for (char* p = text; *p; ++p)
    if (breaksLine(*p)) *p = ' ';
  return text;
}

void formatLineDate(char* out, host::i16 year, host::i16 month, host::i16 day) {
  out = appendPadded(out, year, 4);
  out = appendPadded(out, month, 2);
  *appendPadded(out, day, 2) = 0;
}

LineDocument::LineDocument(const SalesDocumentRecord& document, host::u16 reg, const ExportOptions& options)
    : letter(reg == host::kRegister811 ? "V" : "D"), gross(pricesAreGross(document)) {
  host::i16 year = 0, month = 0, day = 0;
  host::ParseDate(FieldText<doc::issueDate>(document.issueDate()), &year, &month, &day, 0);
  formatLineDate(date, year, month, day);
  copyMended(number, sizeof number, documentNumber(document, reg));
  // The options keep the texts as the user typed them; the lines take mended copies.
  copyMended(firm, sizeof firm, text::inRoom(options.firmAbbreviation, sizeof options.firmAbbreviation));
  copyMended(branch, sizeof branch, text::inRoom(options.branchSymbol, sizeof options.branchSymbol));
}

void WriteItemLine(CZrobListeDokumentow& list, const LineDocument& document, const SalesItemRecord& item) {
  const host::i16 vatCode = item.vatCode();
  char vatText[260];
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

  const double amount =
      document.gross ? host::RoundAmount(item.price(), host::kRoundToGrosze)
                     : host::RoundAmount(host::GrossFromNet(host::kGrossFromNetByRate, vatCode, item.price()),
                                         host::kRoundToGrosze);

  char name[256];
  copyMended(name, sizeof name, item.itemName());
  CollapseBlanks(name);

  const char* kind = vatCode == host::kVatReverseCharge ? "O" : "T";

  // Record texts go to the host's formatter as bounded copies, so a text
  // that fills its room without a zero ends there; every text is mended.
  const LineFieldText<item::itemTextA> textA(item.itemTextA());
  const LineFieldText<item::itemTextB> textB(item.itemTextB());
  const LineFieldText<item::itemTextC> textC(item.itemTextC());

  host::FilePrintf(list.exportFile(), kLineFormat, document.firm, document.date, textA, textC, name, kind, lineAmount(amount),
                   textB, quantityUnits(item.quantity()), vatText, document.number, document.letter, document.branch);
}

host::i32 ExportDocuments(CZrobListeDokumentow& list, host::u16 reg) {
  host::TableDescriptor* documents = host::GetTableDescriptor(host::kDocumentTable);
  host::TableDescriptor* items = host::GetTableDescriptor(host::kItemTable);
  if (!documents || !items || !documents->currentRecord || !items->currentRecord) {
    host::ShowMessage("Błąd"_mz, "Błąd operacji dyskowej w PorownajDokumentyZeSoba!"_mz, host::kPlainMessageFlags);
    return 1;
  }
  if (list.KeepMarked() == 0) return 1;  // nothing marked, or the shrink failed and said so

  constexpr host::FileOpenArguments open = host::kNewTextFile;
  list.setExportFile(host::FileOpen(kExportFileName, open.mode, open.a, open.b, open.c));
  if (!list.exportFile()) return 1;
  // The file stays on the disk only when the host refused it. Every other way
  // out removes it: after the delivery, and when an abandoned host call ends
  // the export half-written or undelivered.
  RemoveUnlessKept file;
  try {
    writeMarkedDocuments(list, reg, documents, items);
  } catch (...) {
    // The file is closed on this path too; the run ends without delivery.
    try {
      host::FileClose(list.exportFile());
    } catch (...) {
    }
    list.setExportFile(nullptr);
    throw;
  }
  host::FileClose(list.exportFile());
  list.setExportFile(nullptr);

  if (host::DeliverFile(host::kDocumentFileDelivery, kExportFileName, 0, 0) != 0) {
    host::ShowMessage("Uwaga", "Dokument został zapisany"_mz, host::kPlainMessageFlags);
    return 0;  // the file goes once the message has been shown
  }
  file.keep();
  host::ShowMessage("Uwaga", "Dokumentu nie zapisano!"_mz, host::kPlainMessageFlags);
  return 1;
}

}  // namespace merdal
