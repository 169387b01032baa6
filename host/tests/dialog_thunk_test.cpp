// The host calling the WDialogBase operations of a derived class's table, which
// holds the plug-in's thunks: each call reaches the host's own function with
// the object and both arguments unchanged; the first call of a slot binds it
// and later calls go straight through.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/host_api.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/structured_exceptions.h"
#include "standin/winapi/winapi.h"

namespace {

// A slot of the table, the plug-in's import of the host's operation behind
// it, and that operation's ordinal.
struct Op {
  unsigned slot;
  host::Slot entry;
  unsigned ordinal;
};
#define OP(n) \
  Op { n, host::Slot::WDialogBaseOp##n, host::ordinalOf(host::Ordinal::WDialogBaseOp##n) }
// Slot 31 is left to the abandonment test: a slot binds once per process.
constexpr Op kOps[] = {OP(2),  OP(3),  OP(4),  OP(5),  OP(6),  OP(7),  OP(8),  OP(9),  OP(10), OP(11),
                       OP(13), OP(14), OP(15), OP(16), OP(17), OP(18), OP(19), OP(20), OP(21), OP(22),
                       OP(23), OP(24), OP(25), OP(26), OP(27), OP(28), OP(29), OP(30)};
#undef OP

// A dialog object as the host sees one: a pointer to its table of 32 slots.
struct DialogObject {
  void** table;
};

class DialogThunks : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the plug-in's attach step does; this program links the stand-in.
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
    winapi::reset();
  }
  void* table[32] = {};
  DialogObject object{table};
};

TEST_F(DialogThunks, EachSlotReachesItsHostOperationAndBindsOnItsFirstCall) {
  for (const Op& op : kOps) table[op.slot] = host::thunk(op.entry);
  const host::ImportTable& imports = host::pluginImports();

  for (const Op& op : kOps) {
    SCOPED_TRACE(::testing::Message() << "slot " << op.slot);
    const auto i = static_cast<std::size_t>(op.entry);
    ASSERT_FALSE(host::isBound(imports, i));
    [[maybe_unused]] const unsigned lookups = winapi::coreLookups();
    const std::int32_t a = 0x7FFF0000 + static_cast<std::int32_t>(op.slot);
    const std::int32_t b = -static_cast<std::int32_t>(op.slot);
    talmor::dialogOpCalls().clear();

    talmor::callDialogSlot(&object, op.slot, a, b);
    void* const hostFunction = harness::talmorEntry(op.ordinal);
    EXPECT_EQ(imports.slots[i], hostFunction) << "bound to the host's function";
    talmor::callDialogSlot(&object, op.slot, b, a);
    EXPECT_EQ(imports.slots[i], hostFunction);
#if !defined(_WIN32)
    // Natively the stand-in counts every lookup in the process; on Windows
    // only those of a plug-in it watches.
    EXPECT_EQ(winapi::coreLookups(), lookups + 1) << "one lookup, on the first call";
#endif

    const auto& calls = talmor::dialogOpCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
      EXPECT_EQ(call.ordinal, op.ordinal);
      EXPECT_EQ(call.object, &object);
    }
    EXPECT_EQ(calls[0].a, a);
    EXPECT_EQ(calls[0].b, b);
    EXPECT_EQ(calls[1].a, b);
    EXPECT_EQ(calls[1].b, a);
  }
  EXPECT_TRUE(winapi::boxes().empty());
}

// The host's call of an entry it lacks, for which no fallback fits (the
// report is already ignored: every missing entry gets a fallback at once where
// one fits), must not go on: the plug-in raises the missing-procedure
// exception, which the host's translator turns into the host's own error; so
// does every later call.
TEST_F(DialogThunks, AbandonedSlotComesBackAsTheHostsErrorEveryTime) {
  platform::setSeTranslator(harness::talmorEntry<host::Ordinal::TranslateSeException>());
  table[31] = host::thunk(host::Slot::WDialogBaseOp31);
  talmor::removeEntry(host::Ordinal::WDialogBaseOp31);  // 20937: no fallback takes 37 bytes
  host::ignoreAll = 1;

  EXPECT_EQ(talmor::callDialogSlot(&object, 31, 1, 2), std::nullopt);
  EXPECT_EQ(talmor::callDialogSlot(&object, 31, 3, 4), std::nullopt);
  host::ignoreAll = 0;
  EXPECT_EQ(talmor::translatedExceptions(),
            (std::vector<unsigned>{platform::kMissingProcedure, platform::kMissingProcedure}));
  EXPECT_TRUE(talmor::dialogOpCalls().empty()) << "the host's function is never reached";
  EXPECT_TRUE(winapi::boxes().empty());
}

}  // namespace
