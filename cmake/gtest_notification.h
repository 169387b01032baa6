// GoogleTest's Notification, for the win32 thread model, whose C++ library has
// no std::mutex or std::condition_variable to make GoogleTest's own of. It
// lets the threads GoogleTest starts for its own tests wait for a start
// signal; merdal's tests start none. Included before GoogleTest's headers.
#pragma once

#if defined(_WIN32) && !defined(GTEST_HAS_NOTIFICATION_)
#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { __atomic_store_n(&notified_, true, __ATOMIC_RELEASE); }
  void WaitForNotification() {
    while (!__atomic_load_n(&notified_, __ATOMIC_ACQUIRE)) __builtin_ia32_pause();
  }

 private:
  bool notified_ = false;
};

}  // namespace testing::internal

#endif
