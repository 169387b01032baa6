// The thread's chain of exception registrations, as the 32-bit Windows
// dispatcher walks it: each registration names the next (kChainEnd ends the
// chain) and a handler, which the dispatcher calls with the exception's record
// and the registration's own address, first on the search pass and then,
// with kUnwinding set in the record's flags, on the unwind pass that a catch
// further out starts. On Windows the chain's head is the first word of the
// thread's information block (fs:0). Natively the host keeps a chain of its
// own for the same purpose, one head a thread, reached through the function
// named kNativeChainFunction; the layout below is the one both sides use.
#pragma once

#include <cstdint>

namespace exception_chain {

// The first two words of the system's exception record; the handler reads
// nothing else of it.
struct RecordHead {
  std::uint32_t code;
  std::uint32_t flags;
};

inline constexpr std::uint32_t kNonContinuable = 0x1;
inline constexpr std::uint32_t kUnwinding = 0x2;
inline constexpr std::uint32_t kExitUnwind = 0x4;

// What a handler answers: go on where the exception was raised (only on the
// search pass of an exception that may be continued), or look further out.
inline constexpr int kContinueExecution = 0;
inline constexpr int kContinueSearch = 1;

// A cdecl function, the compilers' default on both targets.
struct Registration;
using Handler = int (*)(RecordHead* record, void* establisher, void* context, void* dispatcher);
struct Registration {
  Registration* next;
  Handler handler;
};

inline Registration* const kChainEnd = reinterpret_cast<Registration*>(~std::uintptr_t{0});

// The native chain's accessor: the address of the calling thread's head.
inline constexpr const char* kNativeChainFunction = "ExceptionChainHead";
using NativeChainFunction = Registration** (*)();

}  // namespace exception_chain
