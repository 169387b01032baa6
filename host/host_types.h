// The value types of the host interface and the table descriptor, whose three
// fields the plug-in relies on at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdarg>
#include <cstdint>

#include "platform/callconv.h"

namespace host {

using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using f64 = double;
using str = const char*;

struct TableDescriptor;

// The per-table command handler; the host calls table 44's with the register's
// descriptor as argument 6.
using RegisterCommandHandler = i32(MERDAL_STDCALL*)(i32 event, u16 reg, i32, i32, i32, TableDescriptor* table, i32, i32,
                                                    i32, u16, i32);

// One call of a command handler: its arguments in the host's order, kept so
// that the same call can be recorded, compared or handed on unchanged.
struct RegisterCommandCall {
  i32 event;
  u16 reg;
  i32 a3, a4, a5;
  TableDescriptor* table;
  i32 a7, a8, a9;
  u16 a10;
  i32 a11;
  bool operator==(const RegisterCommandCall&) const = default;
  i32 passTo(RegisterCommandHandler handler) const {
    return handler(event, reg, a3, a4, a5, table, a7, a8, a9, a10, a11);
  }
};

// The host's descriptor: recordSize at 6, currentRecord at 8, commandHandler at
// 0x68; every other byte belongs to the host.
struct TableDescriptor {
  unsigned char hostHead[6];
  i16 recordSize;
  void* currentRecord;
  unsigned char hostMiddle[0x68 - 8 - sizeof(void*)];
  RegisterCommandHandler commandHandler;
};

static_assert(offsetof(TableDescriptor, recordSize) == 6);
static_assert(offsetof(TableDescriptor, currentRecord) == 8);
static_assert(offsetof(TableDescriptor, commandHandler) == 0x68);
static_assert(sizeof(TableDescriptor) == 0x68 + sizeof(void*));  // 0x6C, or 0x70 natively

}  // namespace host
