// The stand-in host's state, shared by its services.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "standin/talmor/control.h"

namespace talmor {

struct Table {
  host::TableDescriptor descriptor{};
  std::vector<unsigned char> record;  // what currentRecord points at
};

struct State {
  Config config;
  std::map<host::u16, std::unique_ptr<Table>> tables;
  std::vector<Message> messages;
  std::deque<std::optional<std::int16_t>> builtinDialogAnswers;
  std::vector<unsigned> translatedExceptions;
  std::vector<std::int32_t> tableOptions;  // SetTableOption calls, in order
  std::vector<Command> commands;
  std::int32_t commandResult = 0;
};

// Each part of the host resets its own state.
void resetMemory();
void resetFiles();
void resetDialogBase();

State& state();

}  // namespace talmor
