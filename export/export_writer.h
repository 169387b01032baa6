// The export file "DOWODY.TXT": one colon-separated line for every item of
// every marked document, in the register's scan order, handed to the host's
// file delivery and deleted once the host took it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/document_list.h"
#include "export/records.h"
#include "host/host_types.h"
#include "support/export_line.h"

namespace merdal {

inline constexpr const char* kExportFileName = "DOWODY.TXT";

// Keeps the marked entries of the list, writes their documents' items and
// delivers the file, telling the user the outcome. 0 when the host took the
// file, 1 on every other outcome (the caller goes on the same way).
host::i32 ExportDocuments(CZrobListeDokumentow& list, host::u16 reg);

// Room for a text of `room` bytes as a line writes it: its zero included,
// rounded up to whole eight-byte words, in which the text is mended.
constexpr std::size_t lineTextSize(std::size_t room) { return (room / 8 + 1) * 8; }

// What the lines of one document share, made once for all its items; its
// texts as the lines write them (see mendFieldText).
struct LineDocument {
  LineDocument(const SalesDocumentRecord& document, host::u16 reg, const ExportOptions& options);
  char date[20];  // room for three signed 16-bit numbers in any case
  char number[lineTextSize(export_line::kNumber)];
  char firm[lineTextSize(export_line::kFirm)];
  char branch[lineTextSize(export_line::kBranch)];
  const char* letter;  // V or D (numbersFromVNumber)
  bool gross;          // the item prices are gross already
};

// What the host's FilePrintf said of the lines it wrote: the bytes of its
// positive results and how many lines gave one, and whether a line was not
// counted (a result of 0), which leaves nothing to hold the file to.
struct WrittenCount {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  bool uncounted = false;
};

enum class LineOutcome {
  Written,
  NotANumber,   // nothing written: the item's amount is not a number
  WriteFailed,  // the host's FilePrintf reported a failure (a negative result)
};

// Writes one item line of the document to the list's export file, adding the
// host's result to `count`. Writes nothing when the item's amount is not a
// number (NaN, or infinite from the record or from the gross worked out of
// the net): no line of the file may hold one.
LineOutcome WriteItemLine(CZrobListeDokumentow& list, const LineDocument& document, const SalesItemRecord& item,
                          WrittenCount& count);

// Whether a file of `size` bytes holds what `count` says was written: the
// bytes counted, with or without the CR that text mode adds to each line.
// Always true when the host counted nothing or not every line.
bool holdsWhatWasWritten(const WrittenCount& count, std::uint64_t size);

// Every text written into a field of a line goes through this first: each
// ':' and each byte below 0x20 becomes a blank, so that no text adds a field
// or breaks the line for a reader that splits on ':' and CR LF. In place;
// returns `text`.
char* mendFieldText(char* text);

// The line's date field, as "%04d%02d%02d" writes the host's three parts, with
// no formatter call: it runs for every line. `out` has room for 20 bytes.
void formatLineDate(char* out, host::i16 year, host::i16 month, host::i16 day);

}  // namespace merdal
