// What the stand-in host knows of the plug-in it hosts, stated once for the
// host, its harness, the runner and the terminal: the files and the ini file
// the plug-in works with, the registers whose Ctrl+1 exports and the field
// each numbers its documents from, and the plug-in's dialogs by their ids.
// The register rules are the stand-in's own statement, not the plug-in's
// (export/export_registers.h), so that a mistake on one side shows in the
// tests of the other; the dialog ids are those of the plug-in's template
// block itself.
#pragma once

#include <cstdint>

#include "host/host_values.h"
#include "resources/dialog_templates.h"
#include "standin/talmor/register/record_layout.h"

namespace talmor::facts {

// The file the export writes in the host's current folder and hands to the
// delivery step; the delivery places a copy in the outbox under its name.
inline constexpr const char* kExportFile = "DOWODY.TXT";
inline constexpr const char* kOutbox = "outbox";

// The plug-in's ini file and its section, as the plug-in names them to the
// host's ProfileAccess.
inline constexpr const char* kIniFile = host::kIniFile;
inline constexpr const char* kIniSection = host::kIniSection;

// Ctrl+1 sends documents in a file in the sales registers 805 and 811; any
// other register's command is handed on.
constexpr bool isExportRegister(std::uint16_t reg) { return reg == host::kRegister805 || reg == host::kRegister811; }

// Register 811 numbers its documents from vNumber, every other from dNumber.
constexpr const reg::Field& numberField(std::uint16_t reg) {
  return reg == host::kRegister811 ? reg::doc::vNumber : reg::doc::dNumber;
}

// The plug-in's dialogs that its export runs.
inline constexpr std::uint16_t kOptionsDialog = resources::kOptionsDialogId;
inline constexpr std::uint16_t kSelectionDialog = resources::kSelectionDialogId;

}  // namespace talmor::facts
