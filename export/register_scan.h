// One scan of a host table, with the key block and scan state the host asks
// the caller to provide. The scan is ended exactly once after it began, also
// when the caller stops early or a host call is abandoned in between.
#pragma once

#include "host/host_api.h"

namespace merdal {

class RegisterScan {
 public:
  RegisterScan() = default;
  RegisterScan(const RegisterScan&) = delete;
  RegisterScan& operator=(const RegisterScan&) = delete;
  ~RegisterScan() {
    try {
      end();
    } catch (...) {
      // An abandoned ScanEnd while unwinding: nothing more can be done.
    }
  }

  void* key() { return key_; }

  // Starts the scan; false when there is nothing to scan. The scan counts as
  // begun whatever the host answered.
  bool begin(host::TableDescriptor* descriptor, host::u16 reg) {
    const host::i32 started = host::ScanBegin(state_, descriptor, reg, key_, 0, 0);
    begun_ = true;
    return started != 0;
  }

  // true while a further record is in the table's current record buffer.
  bool next() { return host::ScanNext(state_) == 1; }

  void end() {
    if (!begun_) return;
    begun_ = false;
    host::ScanEnd(state_);
  }

 private:
  alignas(8) unsigned char state_[192]{};
  alignas(8) unsigned char key_[264]{};
  bool begun_ = false;
};

}  // namespace merdal
