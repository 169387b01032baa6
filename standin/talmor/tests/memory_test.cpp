// The host's allocator, called through the interface as the plug-in calls it:
// a block moves as a Windows heap moves it, and the failures tests place
// leave the old block as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_api.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "standin/talmor/control.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
  }
};

std::string text(const void* block, std::size_t n) { return {static_cast<const char*>(block), n}; }

TEST_F(Memory, AGrowingBlockMovesWithItsBytesAShrinkingOneStays) {
  void* block = host::HostRealloc(nullptr, 16);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789abcdef", 16);

  void* grown = host::HostRealloc(block, 1 << 20);  // large enough for any allocator to map it apart
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, block) << "a new block for every growth";
  EXPECT_EQ(text(grown, 16), "0123456789abcdef");
  std::memset(static_cast<char*>(grown) + 16, 'x', (1 << 20) - 16);

  void* regrown = host::HostRealloc(grown, (1 << 20) + 1);
  ASSERT_NE(regrown, nullptr);
  EXPECT_NE(regrown, grown);
  EXPECT_EQ(text(regrown, 16), "0123456789abcdef");
  EXPECT_EQ(static_cast<char*>(regrown)[(1 << 20) - 1], 'x');

  void* shrunk = host::HostRealloc(regrown, 8);
  EXPECT_EQ(shrunk, regrown) << "a shrinking block stays where it is";
  EXPECT_EQ(text(shrunk, 8), "01234567");
  EXPECT_EQ(talmor::liveBlocks(), 1u);
  host::HostFree(shrunk);
  EXPECT_EQ(talmor::liveBlocks(), 0u);
}

TEST_F(Memory, FailuresLeaveTheOldBlockAsItWas) {
  void* block = host::HostRealloc(nullptr, 4);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abcd", 4);
  talmor::failAllocation(2, 2);  // the second and third from now on
  void* first = host::HostRealloc(block, 100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host::HostRealloc(first, 200), nullptr);
  EXPECT_EQ(host::HostRealloc(first, 2), nullptr);
  EXPECT_EQ(text(first, 4), "abcd");
  void* last = host::HostRealloc(first, 300);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(text(last, 4), "abcd");
  EXPECT_EQ(talmor::allocationSizes(), (std::vector<std::uint32_t>{4, 100, 200, 2, 300}));

  int notTheHosts = 0;
  EXPECT_EQ(host::HostRealloc(&notTheHosts, 8), nullptr) << "a block of no size the host knows";
  EXPECT_EQ(talmor::liveBlocks(), 1u);
  host::HostFree(last);
}

}  // namespace
