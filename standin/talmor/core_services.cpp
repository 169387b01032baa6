// The host itself, its tables and its messages.
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "standin/talmor/exports.h"
#include "standin/talmor/format.h"
#include "standin/talmor/state.h"
#include "standin/talmor/structured_exceptions.h"
#include "support/mazovia.h"

namespace talmor {

namespace {
std::function<void(const Message&)> messageObserver;
}

State& state() {
  static State s;
  return s;
}

namespace {
host::i32 MERDAL_STDCALL hostHandler(host::i32 event, host::u16 reg, host::i32 a3, host::i32 a4, host::i32 a5,
                                     host::TableDescriptor* table, host::i32 a7, host::i32 a8, host::i32 a9,
                                     host::u16 a10, host::i32 a11) {
  State& s = state();
  s.commands.push_back({event, reg, a3, a4, a5, table, a7, a8, a9, a10, a11});
  if (s.commands.size() == s.giveUpAtCommand) {
    s.giveUpAtCommand = 0;
    raiseHostException();
  }
  return s.commandResult;
}
}  // namespace

void giveUpInCommandHandler(unsigned n) { state().giveUpAtCommand = n ? state().commands.size() + n : 0; }

host::RegisterCommandHandler hostCommandHandler() { return &hostHandler; }
std::vector<Command>& commands() { return state().commands; }
void setCommandResult(std::int32_t result) { state().commandResult = result; }

void reset(const Config& config) {
  State& s = state();
  s = State{};
  s.config = config;
  setTable(host::kDocumentTable, config.documentRecordSize);
  setTable(host::kItemTable, config.itemRecordSize);
  resetMemory();
  resetFiles();
  resetDialogBase();
  resetDialogs();
  restoreEntries();
  resetAbandonment();
  std::error_code ignored;
  std::filesystem::create_directories(config.outboxDirectory, ignored);
}

const Config& config() { return state().config; }

bool failCall(host::Ordinal entry, unsigned n) {
  using host::Ordinal;
  if (entry != Ordinal::GetTableDescriptor && entry != Ordinal::HostRealloc && entry != Ordinal::FileOpen) return false;
  if (n == 0) return true;
  State& s = state();
  const unsigned key = host::ordinalOf(entry);
  s.failing[key].insert(s.failCounted[key] + n);
  return true;
}

bool failsNow(host::Ordinal entry) {
  State& s = state();
  const unsigned key = host::ordinalOf(entry);
  const std::uint64_t call = ++s.failCounted[key];
  const auto f = s.failing.find(key);
  return f != s.failing.end() && f->second.count(call) != 0;
}

void closeTable(host::u16 number) { state().closedTables.insert(number); }

std::uint64_t nextShown() {
  static std::uint64_t n = 0;
  return ++n;
}

void setTable(host::u16 number, std::optional<std::int16_t> recordSize) {
  auto& tables = state().tables;
  if (!recordSize) {
    tables.erase(number);
    return;
  }
  auto t = std::make_unique<Table>();
  host::TableDescriptor* held = state().store->descriptor(number);
  if (held && held->recordSize == *recordSize) {
    t->descriptor = held;
  } else {
    t->record.assign(*recordSize > 0 ? static_cast<std::size_t>(*recordSize) : 0, 0);
    t->own.recordSize = *recordSize;
    t->own.currentRecord = t->record.data();
  }
  t->descriptor->commandHandler = &hostHandler;
  tables[number] = std::move(t);
}

host::TableDescriptor* table(host::u16 number) {
  auto& tables = state().tables;
  auto it = tables.find(number);
  return it == tables.end() ? nullptr : it->second->descriptor;
}

std::vector<Message>& messages() { return state().messages; }
std::vector<TableOption>& tableOptions() { return state().tableOptions; }
std::function<void(const Message&)>& messageShown() { return messageObserver; }
std::deque<std::optional<std::int16_t>>& builtinDialogAnswers() { return state().builtinDialogAnswers; }
std::vector<unsigned>& translatedExceptions() { return state().translatedExceptions; }
std::string toUtf8(const std::string& mz) { return mazovia::toUtf8(mz); }

namespace {

void record(const char* service, const char* caption, std::string text, unsigned flags) {
  state().messages.push_back({nextShown(), service, caption ? caption : "", std::move(text), flags});
  if (messageObserver) messageObserver(state().messages.back());
}

}  // namespace

void showHostMessage(const char* service, const std::string& caption, const std::string& text, unsigned flags) {
  record(service, caption.c_str(), text, flags);
}

}  // namespace talmor

using namespace host;

extern "C" i32 MERDAL_STDCALL HostApiVersion() { return talmor::config().apiVersion; }

extern "C" TableDescriptor* MERDAL_STDCALL GetTableDescriptor(u16 table) {
  if (talmor::failsNow(Ordinal::GetTableDescriptor) || talmor::state().closedTables.count(table) != 0) return nullptr;
  return talmor::table(table);
}

extern "C" void MERDAL_STDCALL SetTableOption(TableDescriptor* descriptor, i32 option) {
  talmor::state().tableOptions.push_back({descriptor, option});
}

extern "C" i16 MERDAL_STDCALL ShowMessage(str caption, str text, u16 flags) {
  talmor::record("ShowMessage", caption, text ? text : "", flags);
  return 0;
}

// The flags come as the int a u16 argument is promoted to (see exports.h).
extern "C" i16 MERDAL_CDECL ShowMessageF(str caption, str format, i32 flags, ...) {
  talmor::abandonPoint<Ordinal::ShowMessageF>();
  va_list values;
  va_start(values, flags);
  talmor::record("ShowMessageF", caption, talmor::vformat(format, values), static_cast<u16>(flags));
  va_end(values);
  return 0;
}

extern "C" void MERDAL_STDCALL ShowError(str text) { talmor::record("ShowError", "", text ? text : "", 0); }

extern "C" i16 MERDAL_CDECL RunBuiltinDialog(u16 dialog, i16* flag, ...) {
  talmor::abandonPoint<Ordinal::RunBuiltinDialog>();
  va_list values;
  va_start(values, flag);
  const i32 third = va_arg(values, i32);
  const char* text = va_arg(values, const char*);
  va_end(values);
  talmor::record("RunBuiltinDialog", "", text ? text : "", dialog);
  (void)third;
  auto& answers = talmor::state().builtinDialogAnswers;
  if (!answers.empty()) {
    if (answers.front() && flag) *flag = *answers.front();
    answers.pop_front();
  }
  return 0;
}
