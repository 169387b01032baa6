// Numbers the host gives a meaning, named once for the plug-in and the
// stand-in host alike. Where the host does not say what a value means, the
// name says where it goes, and the value is the one the host expects there.
#pragma once

#include "host/host_types.h"

namespace host {

// Tables the plug-in uses, and the record sizes it is built for.
inline constexpr u16 kDocumentTable = 44;  // "Tspr", the sales documents
inline constexpr u16 kItemTable = 45;      // "Tspr_dok", their items
inline constexpr i16 kDocumentRecordSize = 980;
inline constexpr i16 kItemRecordSize = 298;
// Their names, as the record size report gives them.
inline constexpr const char* kDocumentTableName = "Tspr";
inline constexpr const char* kItemTableName = "Tspr_dok";

// The plug-in's ini file, passed to ProfileAccess as it is (where the file
// lies is the host's affair), and its one section.
inline constexpr const char* kIniFile = "merdal.ini";
inline constexpr const char* kIniSection = "merdal";

// The sales registers of the export command.
inline constexpr u16 kRegister805 = 805;
inline constexpr u16 kRegister811 = 811;

// The register command Ctrl+1, as the host delivers it to table 44's handler.
inline constexpr i32 kCtrl1Event = 231;

// Key codes of the dialog engine: the key's scan code in the high byte, its
// character (if any) in the low byte.
namespace key {
inline constexpr u16 kF2 = 0x3C00;
inline constexpr u16 kF3 = 0x3D00;
inline constexpr u16 kF4 = 0x3E00;
inline constexpr u16 kF5 = 0x3F00;
inline constexpr u16 kF6 = 0x4000;
inline constexpr u16 kF7 = 0x4100;
inline constexpr u16 kF8 = 0x4200;
inline constexpr u16 kF12 = 0x5500;
inline constexpr u16 kEsc = 0x011B;
inline constexpr u16 kEnter = 0x1C0D;
inline constexpr u16 kIns = 0x5200;
inline constexpr u16 kCtrlIns = 0x0400;
inline constexpr u16 kUp = 0x4800;
inline constexpr u16 kDown = 0x5000;
inline constexpr u16 kPgUp = 0x4900;
inline constexpr u16 kPgDn = 0x5100;
inline constexpr u16 kHome = 0x4700;
inline constexpr u16 kEnd = 0x4F00;
}  // namespace key

// A dialog object's key handler: the kind of a key press (or of a button
// that carries a key code), and its answer when it acted on the key.
inline constexpr u16 kKeyPressKind = 1;
inline constexpr i32 kKeyHandled = 0x4001;

// Control ids the engine gives a meaning: the list whose current row
// DialogControlData hands out, and the "OK" button.
inline constexpr u16 kListControlId = 0x4001;
inline constexpr u16 kOkControlId = 0x5001;

// RunDialog's code, the id of the control that closed the dialog: "OK", or
// Esc. Widened with its sign for the comparison.
inline constexpr i16 kClosedByOk = static_cast<i16>(kOkControlId);
inline constexpr i16 kClosedByEsc = 0;

// DialogRefresh's arguments that redraw the running dialog with its list.
struct DialogRefreshArguments {
  i32 a, b, c;
};
inline constexpr DialogRefreshArguments kRedrawDialog{0, 0x8000, 1};

// FileOpen's arguments for a new text file to write.
struct FileOpenArguments {
  str mode;
  i32 a, b, c;
};
inline constexpr FileOpenArguments kNewTextFile{"wt", 0x40, 0, -1};

// The host's own dialog that shows the installation notice and leaves the
// user's answer in the flag it is given (RunBuiltinDialog).
inline constexpr u16 kInstallNoticeDialog = 0x684;  // 1668

// ShowMessage's and ShowMessageF's flags: an ordinary box (errors and
// outcomes), and the STOP box of the refusal reports. A box is a STOP box when
// it carries every bit of the mask.
inline constexpr u16 kPlainMessageFlags = 1;
inline constexpr u16 kStopMessageFlags = 0xC001;
inline constexpr u16 kStopMessageMask = 0xC000;
static_assert((kStopMessageFlags & kStopMessageMask) == kStopMessageMask);
static_assert((kPlainMessageFlags & kStopMessageMask) != kStopMessageMask);

// SetTableOption's option for the item table, set before the export's scans.
inline constexpr i32 kItemTableOption = 255;

// ProfileAccess's modes.
inline constexpr u16 kProfileRead = 1;
inline constexpr u16 kProfileWrite = 2;

// DeliverFile's kind of a file of documents.
inline constexpr i32 kDocumentFileDelivery = 11;

// ConvertCodePage's code pages: Mazovia (the display's) and Windows-1250.
inline constexpr i32 kCodePageMazovia = 1;
inline constexpr i32 kCodePageWindows = 3;

// Money: GrossFromNet's mode that adds the VAT code's rate to a net amount,
// and RoundAmount's unit that makes an amount held x 10,000 whole grosze.
inline constexpr i32 kGrossFromNetByRate = 1;
inline constexpr i32 kRoundToGrosze = 100;

// VAT codes without a rate: exempt, reverse charge, not subject to VAT.
inline constexpr i16 kVatExempt = 5;
inline constexpr i16 kVatReverseCharge = 8;
inline constexpr i16 kVatNotSubject = 9;

}  // namespace host
