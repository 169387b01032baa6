// Mazovia bytes of a UTF-8 text, for the register tests' expectations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/mazovia.h"

namespace talmor::reg {

inline std::string mz(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(mazovia::fromUtf8(utf8, out)) << utf8;
  return out;
}

}  // namespace talmor::reg
