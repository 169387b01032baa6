// One scan of a host table, with the key block and scan state the host asks
// the caller to provide. The scan is ended exactly once after it began, also
// when the caller stops early or a host call is abandoned in between.
#pragma once

#include "host/host_api.h"
#include "host/import_binding.h"

namespace merdal {

class RegisterScan {
 public:
  // `innermost` lists the scans begun and not ended, the innermost first, so
  // that the host's unwind finds them (endOpen) when the host abandons the
  // caller: then no destructor of the caller's runs.
  explicit RegisterScan(RegisterScan*& innermost) : innermost_(innermost) {}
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
  // begun whatever the host answered, once the host has answered.
  bool begin(host::TableDescriptor* descriptor, host::u16 reg) {
    const host::i32 started = host::ScanBegin(state_, descriptor, reg, key_, 0, 0);
    begun_ = true;
    outer_ = innermost_;
    innermost_ = this;
    return started != 0;
  }

  // true while a further record is in the table's current record buffer.
  bool next() { return host::ScanNext(state_) == 1; }

  // The scan is taken off the list before the host is asked to end it: a
  // ScanEnd the host gives up inside is not called again.
  void end() {
    if (!begun_) return;
    begun_ = false;
    for (RegisterScan** p = &innermost_; *p; p = &(*p)->outer_)
      if (*p == this) {
        *p = outer_;
        break;
      }
    host::ScanEnd(state_);
  }

  // While the host unwinds a caller it abandoned: every scan on the list
  // ended, the innermost first, as the caller's own way out would end them;
  // not when ScanEnd cannot be had without the missing-entry box.
  static void endOpen(RegisterScan*& innermost) {
    if (!innermost || !host::bindQuietly(host::Slot::ScanEnd)) return;
    while (innermost) innermost->end();
  }

 private:
  alignas(8) unsigned char state_[192]{};
  alignas(8) unsigned char key_[264]{};
  RegisterScan*& innermost_;
  RegisterScan* outer_ = nullptr;
  bool begun_ = false;
};

}  // namespace merdal
