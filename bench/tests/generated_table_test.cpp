// The import table generated from the plug-in's thunk source for the host
// interface's full size: its slots and ordinals, two slots of one ordinal
// binding each on its own first call, and a first call that reaches its
// target with every argument in its place and brings the result back.
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <vector>

#include "bench/generated_table.h"

namespace {

using bench::generatedImports;

bool inInterface(std::uintptr_t ordinal) {
  return (ordinal >= 20000 && ordinal <= 22182) || (ordinal >= 30120 && ordinal <= 52561);
}

TEST(GeneratedTable, HoldsTheInterfacesOrdinalsFourOfThemTwice) {
  const host::ImportTable& t = generatedImports();
  ASSERT_EQ(t.count, 2651u);
  std::map<std::uintptr_t, int> slotsOf;
  for (std::size_t i = 0; i < t.count; ++i) {
    EXPECT_TRUE(inInterface(t.entries[i])) << t.entries[i];
    ++slotsOf[t.entries[i]];
  }
  EXPECT_EQ(slotsOf.size(), 2647u);
  std::map<std::uintptr_t, int> twice;
  for (const auto& [ordinal, n] : slotsOf)
    if (n != 1) twice[ordinal] = n;
  EXPECT_EQ(twice, (std::map<std::uintptr_t, int>{{20778, 2}, {21283, 2}, {21294, 2}, {21904, 2}}));
}

using Work = double (*)(int, double);

TEST(GeneratedTable, TwoSlotsOfOneOrdinalBindEachOnItsOwnFirstCall) {
  const host::ImportTable& t = generatedImports();
  for (unsigned ordinal : bench::kTwoSlotOrdinals) {
    SCOPED_TRACE(ordinal);
    std::size_t first = 0;
    while (first < t.count && t.entries[first] != ordinal) ++first;
    ASSERT_LT(first + 1, t.count);
    const std::size_t second = first + 1;
    ASSERT_EQ(t.entries[second], ordinal);
    ASSERT_FALSE(host::isBound(t, first));
    ASSERT_FALSE(host::isBound(t, second));
    const unsigned lookups = bench::lookups();

    const auto callFirst = reinterpret_cast<Work>(host::ImportThunk(t, first));
    const auto callSecond = reinterpret_cast<Work>(host::ImportThunk(t, second));
    EXPECT_EQ(callFirst(3, 2.0), bench::work(3, 2.0));
    EXPECT_EQ(bench::lookups(), lookups + 1);
    EXPECT_EQ(bench::lastBound(), first);
    EXPECT_FALSE(host::isBound(t, second)) << "the other slot of the ordinal is not bound with it";
    EXPECT_EQ(callFirst(4, 1.0), bench::work(4, 1.0));
    EXPECT_EQ(bench::lookups(), lookups + 1);

    EXPECT_EQ(callSecond(5, -1.0), bench::work(5, -1.0));
    EXPECT_EQ(bench::lookups(), lookups + 2);
    EXPECT_EQ(bench::lastBound(), second);
    EXPECT_TRUE(host::isBound(t, second));
  }
}

// Targets that keep what they were given. The many-argument one takes more
// integers and doubles than go in registers, so some arrive on the stack.
struct Received {
  int i[8];
  double d[10];
  int count;
  double values[4];
} received;

double manyArguments(int i0, double d0, int i1, double d1, int i2, double d2, int i3, double d3, int i4, double d4,
                     int i5, double d5, int i6, double d6, int i7, double d7, double d8, double d9) {
  received = {{i0, i1, i2, i3, i4, i5, i6, i7}, {d0, d1, d2, d3, d4, d5, d6, d7, d8, d9}, 0, {}};
  return d0 * i7 - d9;
}

// At an address whose low byte is 0: were the stub to leave the resolver's
// result in RAX, AL would say that no vector register holds a value.
__attribute__((aligned(256))) double variadic(int count, ...) {
  va_list values;
  va_start(values, count);
  received.count = count;
  double sum = 0;
  for (int k = 0; k < count && k < 4; ++k) sum += received.values[k] = va_arg(values, double);
  va_end(values);
  return sum;
}

// A lookup that, as a real one may, leaves every register a callee may change
// spoilt: only the stub keeps the pending call's arguments.
void* boundTarget;
void* spoilingLookup(std::uintptr_t) {
  asm volatile("movabs $0x5A5A5A5A5A5A5A5A, %%rax\n\t"
               "mov %%rax, %%rcx\n\tmov %%rax, %%rdx\n\tmov %%rax, %%rsi\n\tmov %%rax, %%rdi\n\t"
               "mov %%rax, %%r8\n\tmov %%rax, %%r9\n\tmov %%rax, %%r10\n\tmov %%rax, %%r11\n\t"
               "movq %%rax, %%xmm0\n\tmovq %%rax, %%xmm1\n\tmovq %%rax, %%xmm2\n\tmovq %%rax, %%xmm3\n\t"
               "movq %%rax, %%xmm4\n\tmovq %%rax, %%xmm5\n\tmovq %%rax, %%xmm6\n\tmovq %%rax, %%xmm7"
               :
               :
               : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4",
                 "xmm5", "xmm6", "xmm7", "cc");
  return boundTarget;
}

TEST(GeneratedTable, FirstCallDeliversEveryArgumentAndTheResult) {
  const host::ImportTable& t = generatedImports();
  const std::size_t manySlot = t.count - 1, variadicSlot = t.count - 2;
  ASSERT_FALSE(host::isBound(t, manySlot));
  ASSERT_FALSE(host::isBound(t, variadicSlot));
  const unsigned lookups = bench::lookups();
  const bench::Lookup usual = bench::setLookup(&spoilingLookup);

  boundTarget = reinterpret_cast<void*>(&manyArguments);
  using Many = double (*)(int, double, int, double, int, double, int, double, int, double, int, double, int, double,
                          int, double, double, double);
  const double many = reinterpret_cast<Many>(host::ImportThunk(t, manySlot))(
      -1, 0.5, 2, -1.25, 30000, 3.75, -400000, 1e10, 5, -0.0625, 6, 7.5, 70, 8.25, -8, 9.5, 10.75, -11.5);
  EXPECT_EQ(std::vector<int>(received.i, received.i + 8), (std::vector<int>{-1, 2, 30000, -400000, 5, 6, 70, -8}));
  EXPECT_EQ(std::vector<double>(received.d, received.d + 10),
            (std::vector<double>{0.5, -1.25, 3.75, 1e10, -0.0625, 7.5, 8.25, 9.5, 10.75, -11.5}));
  EXPECT_EQ(many, 0.5 * -8 - -11.5);

  // A variable argument list says in AL how many of its values are in vector
  // registers; the stub must keep that too.
  boundTarget = reinterpret_cast<void*>(&variadic);
  using Variadic = double (*)(int, ...);
  const double sum = reinterpret_cast<Variadic>(host::ImportThunk(t, variadicSlot))(3, 1.5, -2.25, 4.0);
  bench::setLookup(usual);
  EXPECT_EQ(received.count, 3);
  EXPECT_EQ(received.values[0], 1.5);
  EXPECT_EQ(received.values[1], -2.25);
  EXPECT_EQ(received.values[2], 4.0);
  EXPECT_EQ(sum, 1.5 - 2.25 + 4.0);

  EXPECT_EQ(bench::lookups(), lookups + 2) << "one lookup per slot";
  EXPECT_EQ(t.slots[manySlot], reinterpret_cast<void*>(&manyArguments));
  EXPECT_EQ(t.slots[variadicSlot], reinterpret_cast<void*>(&variadic));
}

}  // namespace
