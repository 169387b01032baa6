// The stand-in host's state, shared by its services.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "standin/talmor/control.h"
#include "standin/talmor/register/register_store.h"

namespace talmor {

// A table of the host: the register store's own for tables 44 and 45 of the
// sizes it holds, or a descriptor of any other size with a record buffer.
struct Table {
  host::TableDescriptor own{};
  std::vector<unsigned char> record;  // what own.currentRecord points at
  host::TableDescriptor* descriptor = &own;
};

struct State {
  Config config;
  std::unique_ptr<reg::RegisterStore> store = std::make_unique<reg::RegisterStore>();
  std::map<host::u16, std::unique_ptr<Table>> tables;
  std::vector<Message> messages;
  std::deque<std::optional<std::int16_t>> builtinDialogAnswers;
  std::vector<unsigned> translatedExceptions;
  std::vector<TableOption> tableOptions;
  std::vector<Command> commands;
  std::int32_t commandResult = 0;
  std::size_t giveUpAtCommand = 0;                   // commands.size() at which the handler gives up; 0 never
  std::map<std::int16_t, std::string> vatRateTexts;  // in place of the VAT table's
  std::set<host::u16> closedTables;                  // closeTable()
  // failCall(): per entry, the calls counted since the reset and the numbers
  // of those that fail.
  std::map<unsigned, std::uint64_t> failCounted;
  std::map<unsigned, std::set<std::uint64_t>> failing;
};

// Counts a call of an entry that failCall() can fail; whether this one fails.
bool failsNow(host::Ordinal entry);

// Each part of the host resets its own state.
void resetMemory();
void resetFiles();
void resetDialogBase();
void resetDialogs();
void restoreEntries();  // every entry removeEntry() took away

State& state();

// A message the host shows of its own accord (a service reporting its own
// failure), recorded and shown as the plug-in's messages are; `service` names
// the service that reports.
void showHostMessage(const char* service, const std::string& caption, const std::string& text, unsigned flags);

}  // namespace talmor
