// The plug-in's dialogs: one block of packed templates handed to the host's
// RunDialog with the id of the dialog to run and the address of its data
// block. The host draws the dialog, keeps the input fields' values in the data
// block and returns the id of the control that closed it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/export_line.h"

namespace resources {

inline constexpr std::size_t kDialogTemplateBlockSize = 1123;

// Static storage, writable, the same bytes for the library's whole life. The
// block holds no addresses, so its bytes do not depend on where it lies.
extern unsigned char (&DialogTemplateBlock)[kDialogTemplateBlockSize];

// Dialogs, by the id under which RunDialog runs them.
inline constexpr std::uint16_t kProgressDialogId = 1001;   // "Przetwarzanie": carried, never run
inline constexpr std::uint16_t kSelectionDialogId = 1002;  // "Wybierz zamówienie": document selection
inline constexpr std::uint16_t kOptionsDialogId = 1003;    // "Podaj dane wejściowe": export options

// The ids of the controls the host reads are the host's (host/host_values.h):
// the "OK" button of dialogs 1002 and 1003 (key F12) is kOkControlId, the
// document list of dialog 1002 kListControlId. The buttons INS ("Zaznacz",
// marks the current row) and Ctrl-INS ("Wszystkie", the whole list) carry
// their key's code as their id, so that dialog 1002's key handler gets it.

// Where one input field's value lies in a dialog's data block: a zero-ended
// text in `room` bytes (the field's maximum length + 1) at `offset`.
struct DataField {
  std::size_t offset;
  std::size_t room;
};

// The data block of dialog 1003: its input fields' values one behind the
// other, in the order of the fields in the template.
namespace options_data {
inline constexpr DataField kDateFrom{0, 9};
inline constexpr DataField kDateTo{9, 9};
inline constexpr DataField kNameFilter{18, 26};
inline constexpr DataField kAddressFilter{44, 26};
inline constexpr DataField kSymbolFilter{70, 26};
inline constexpr DataField kFirmAbbreviation{96, export_line::kFirm + 1};  // with its zero
inline constexpr DataField kBranchSymbol{102, export_line::kBranch + 1};
inline constexpr std::array<DataField, 7> kFields{kDateFrom,     kDateTo,           kNameFilter,  kAddressFilter,
                                                  kSymbolFilter, kFirmAbbreviation, kBranchSymbol};
inline constexpr std::size_t kSize = 108;

constexpr bool packed() {
  std::size_t at = 0;
  for (const DataField& f : kFields) {
    if (f.offset != at) return false;
    at += f.room;
  }
  return at == kSize;
}
static_assert(packed(), "the fields' values lie back to back and fill the data block");
}  // namespace options_data

// Cells that a template text takes on the screen: the markup bytes 0x01 to
// 0x05 switch the display attribute and take none; every other byte, Mazovia
// being one byte a character, takes one.
constexpr std::size_t textCells(std::string_view mazoviaText) {
  std::size_t cells = 0;
  for (char c : mazoviaText) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x01 || b > 0x05) ++cells;
  }
  return cells;
}

}  // namespace resources
