// The plug-in in a host that has every entry: nothing is looked up when it
// loads, each entry once on its first call and never again, and the calls'
// arguments and results pass through the binding as through a direct call.
#include <string>

#include "host/host_values.h"
#include "standin/harness/scenario.h"
#include "standin/talmor/profile.h"

namespace {

class LazyBinding : public harness::Scenario {};

TEST_F(LazyBinding, EachEntryIsLookedUpOnItsFirstCallOnly) {
  load();
  EXPECT_EQ(winapi::coreLookups(), 0u) << "nothing at load";

  // HostApiVersion's 0x70 and the record sizes of tables 44 and 45 came back.
  ASSERT_EQ(connect(), 0);
  EXPECT_EQ(winapi::coreLookups(), 2u) << "HostApiVersion, GetTableDescriptor";

  talmor::builtinDialogAnswers().push_back(1);  // the notice acknowledged
  ASSERT_EQ(start(0), 0);
  EXPECT_EQ(winapi::coreLookups(), 4u) << "and ProfileAccess, RunBuiltinDialog";
  ASSERT_EQ(talmor::messages().size(), 1u);
  const talmor::Message& notice = talmor::messages()[0];
  EXPECT_EQ(notice.service, "RunBuiltinDialog");
  EXPECT_EQ(notice.flags, host::kInstallNoticeDialog);
  EXPECT_EQ(talmor::toUtf8(notice.text), "Zainstalowano wtyczkę do programu:\n\x02REJESTR DOKUMENTÓW SPRZEDAŻY:\x01\n"
                                         "1. Wyślij dokumenty w pliku - Ctrl+1");
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Pytaj"), "1") << "the values list reached the host";

  // The same entries again: straight to the host.
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(start(0), 0);
  EXPECT_EQ(talmor::messages().size(), 1u) << "acknowledged: not shown again";
  EXPECT_EQ(winapi::coreLookups(), 4u);
  EXPECT_TRUE(winapi::boxes().empty());
}

}  // namespace
