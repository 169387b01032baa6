// The two small dialogs the tests run, and a list of documents that answers
// the engine's row and key calls as a plug-in's list dialog does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/dialogs/tests/block_builder.h"
#include "support/mazovia.h"

namespace dlgtest {

inline constexpr std::uint16_t kF2 = 0x3C00, kF3 = 0x3D00, kF12 = 0x5500, kIns = 0x5200;
inline constexpr std::uint16_t kOk = 0x5001, kListId = 0x4001;

// Two labelled fields (8 and 5 characters: 15 data bytes), a static text too
// long for its control, an OK button.
inline DialogDef formDialog() {
  return {2001,
          30,
          8,
          "Próba"_mz,
          {{.type = 3,
            .id = kF2,
            .x = 2,
            .y = 2,
            .width = 8,
            .text = "\x02"
                    "F2\x01 Od"},
           {.type = 5, .x = 10, .y = 2, .width = 10, .maxLength = 8, .kind = 2},
           {.type = 3,
            .id = kF3,
            .x = 2,
            .y = 3,
            .width = 8,
            .text = "\x02"
                    "F3\x01 Kto"},
           {.type = 5, .x = 10, .y = 3, .width = 7, .maxLength = 5},
           {.type = 4, .x = 2, .y = 5, .width = 10, .text = "Zażółć gęślą"_mz},
           {.type = 0,
            .id = kOk,
            .x = 18,
            .y = 6,
            .width = 8,
            .key = kF12,
            .text = "\x05"
                    "F12\x01 OK"}}};
}

// A three-row list under its column layout text, OK and INS buttons.
inline DialogDef listDialog() {
  return {2002,
          40,
          9,
          "Lista"_mz,
          {{.type = 4, .id = 0x5801, .x = 2, .y = 2, .width = 36, .text = "z3l8Nr\rl-1Kto\rp9Kwota"},
           {.type = 3,
            .x = 2,
            .y = 1,
            .width = 12,
            .key = kF3,
            .text = "\x02"
                    "F3\x01 Wiersze"},
           {.type = 6, .id = kListId, .x = 2, .y = 3, .width = 36, .height = 3},
           {.type = 0,
            .id = kOk,
            .x = 2,
            .y = 7,
            .width = 8,
            .key = kF12,
            .text = "\x05"
                    "F12\x01 OK"},
           {.type = 0,
            .id = kIns,
            .x = 12,
            .y = 7,
            .width = 12,
            .key = kIns,
            .text = "\x05"
                    "INS\x01 Zaznacz"}}};
}

// INS flips the current row's mark and moves the cursor down, through
// controlData(), then asks for a refresh (unless told not to).
struct FakeList {
  std::vector<bool> marked;
  bool refreshOnKey = true;
  std::vector<std::int32_t> rowCalls;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
  std::string rowText;

  explicit FakeList(std::size_t rows) : marked(rows) {}

  talmor::dialogs::ListCallbacks callbacks() {
    return {[this](std::int32_t row) { return rowAt(row); },
            [this](std::uint16_t key, std::uint16_t kind) { return onKey(key, kind); }};
  }

  std::intptr_t rowAt(std::int32_t row) {
    rowCalls.push_back(row);
    if (row == -1) return static_cast<std::intptr_t>(marked.size());
    if (row < 0 || static_cast<std::size_t>(row) >= marked.size()) {
      ADD_FAILURE() << "row " << row << " asked";
      return 0;
    }
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", 1234.5 * (row + 1));
    rowText = std::string(1, marked[row] ? '\xAF' : '\xAE') + "\rD/" + std::to_string(row + 1) + "\r" +
              (row == 3 ? std::string("Łódź Sp. z o.o. Oddział"_mz) : "Firma " + std::to_string(row + 1)) + "\r" +
              amount;
    return reinterpret_cast<std::intptr_t>(rowText.c_str());
  }

  std::int32_t onKey(std::uint16_t key, std::uint16_t kind) {
    keys.emplace_back(key, kind);
    if (key != kIns || kind != 1) return 0;
    std::int16_t* row = talmor::dialogs::controlData(kListId);
    if (row == nullptr) {
      ADD_FAILURE() << "no current row during the dialog";
      return 0;
    }
    marked[*row] = !marked[*row];
    if (static_cast<std::size_t>(*row) + 1 < marked.size()) ++*row;
    if (refreshOnKey) talmor::dialogs::requestRefresh();
    return talmor::dialogs::kKeyHandled;
  }
};

inline talmor::dialogs::Script keys(std::initializer_list<const char*> names) {
  talmor::dialogs::Script s;
  for (const char* n : names) s.steps.push_back(talmor::dialogs::Step::key(n));
  return s;
}

}  // namespace dlgtest
