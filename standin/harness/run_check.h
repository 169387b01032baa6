// What every run of a register command must leave behind, whatever path it
// took: the host's handler got the command once with its eleven arguments and
// its result came back; the commanded table's current record holds its bytes
// again; every block, callback object, dialog object, file and scan was given
// back (what the host held before is not the command's); every message shown is one of the export's and none twice, and
// no binding box twice (none at all in a host that lacks nothing); at most one delivery, of DOWODY.TXT in whole lines
// of 18 fields; DOWODY.TXT is left only after a refused delivery, in whole lines of 18 fields; a file the host could
// not finish is not handed to the delivery step, and the user is told the export's disk error, never that it was sent.
// A command that a dialog script delivered while the run was inside a dialog reached the host's handler once,
// unchanged, before this one, and got the host's result. The scenario tests expect no violation, the fuzz target stops
// at the first.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/talmor/control.h"

namespace harness {

class RunCheck {
 public:
  // `lacking`: the ordinals the host lacks during the run. A host without
  // HostFree, ScanEnd, DestroyCallback, FileClose or the WDialogBase
  // constructor or destructor cannot balance what it hands out, so the
  // leftover checks that depend on the entry are not made.
  explicit RunCheck(std::set<unsigned> lacking = {});

  // Before the command: marks the commanded table's current record and the
  // result of the host's own handler so both can be recognised afterwards,
  // and records what the host holds.
  void before(host::TableDescriptor* table);

  // The result the host's own handler gives while the check runs.
  static constexpr std::int32_t kHandlerResult = 0x5EED;

  // After the command `c` was delivered and returned `result`: every rule the
  // run broke, in words; empty when none.
  std::vector<std::string> after(const talmor::Command& c, std::int32_t result) const;

 private:
  bool lacks(host::Ordinal entry) const { return lacking_.count(host::ordinalOf(entry)) != 0; }

  std::set<unsigned> lacking_;
  host::TableDescriptor* table_ = nullptr;
  std::vector<unsigned char> record_;
  std::size_t commandsBefore_ = 0, nestedBefore_ = 0, messagesBefore_ = 0, boxesBefore_ = 0, deliveriesBefore_ = 0,
              attemptsBefore_ = 0, closingsBefore_ = 0;
  std::optional<std::string> fileBefore_;
  // What the host held before the command: none of it is the command's to give back.
  struct Held {
    std::size_t blocks = 0;
    unsigned callbacks = 0, dialogBases = 0, files = 0;
    std::int64_t scans = 0;
  } held_;
};

// Every message the export shows on some path, but for the one that names a
// document (badAmountMessage).
const std::vector<talmor::Message>& exportMessages();

// The stop over an amount that is not a number, naming the document by the
// number as its lines write it.
talmor::Message badAmountMessage(const std::string& number);

// Whether `m` is one of the export's messages.
bool isExportMessage(const talmor::Message& m);

// A message as the plug-in shows it.
talmor::Message message(const char* service, const std::string& caption, const std::string& text);

// A message in UTF-8, for reports.
std::string describe(const talmor::Message& m);

}  // namespace harness
