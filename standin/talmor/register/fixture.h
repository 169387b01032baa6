// Register data from JSON fixture text.
//
//   { "registers": [
//       { "number": 811,
//         "documents": [
//           { "vNumber": "FV 7/2016", "contractorName": "Zakład Kowalski",
//             "priceFlags": 1, "issueDate": "20160414", "grossValue": 123.45,
//             "secondKey": 7, "documentKey": 7,
//             "items": [ { "itemName": "Kawa", "quantity": 2.5, "price": 12.34,
//                          "vatCode": 5 } ] } ] } ] }
//
// A document takes the fields of record_layout.h's doc:: and "items"; an item
// those of item::. Register numbers are 1..999. A field left out stays as the
// base record has it: zero (an empty text, a zero value) unless "record" says
// otherwise. "comment" (a string) is allowed on every object and ignored.
//
// Values:
//   text      a UTF-8 string, stored in Mazovia; at most its room less one, so
//             the zero byte fits. Or {"hex": "4142 43"}: raw bytes, at most the
//             room; bytes short of the room are zero, a full room has no zero.
//   int16/32  a JSON integer within the type.
//   money     a number in currency units (12.34), stored x 10,000, at most
//             four decimals; "nan", "inf", "-inf"; or {"stored": 1e300}, the
//             stored double itself.
//   quantity  a number in units (2.5), stored x 1,000, at most three decimals;
//             or {"stored": -1500}, the stored integer.
//   record    {"fill": 171}: the byte for every byte that no named field
//             covers; or {"hex": "..."}: the whole record, byte for byte. The
//             named fields given are written over it.
//
// Beside "registers", "writeLimit" (an integer, 0 or more) makes the host's
// writes fail past that many bytes of a file, as on a full disk
// (talmor::limitWrites).
//
// Any unknown field, wrong type or bad value is an error that names the
// register, the document (its index from 0 and its number when given), the
// item, and the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/talmor/register/register_data.h"

namespace talmor::reg {

struct FixtureResult {
  std::vector<Register> registers;  // empty on error
  std::string error;                // empty on success
  std::optional<std::uint64_t> writeLimit = std::nullopt;
  bool ok() const { return error.empty(); }
};

struct DocumentResult {
  Document document;
  std::string error;
  bool ok() const { return error.empty(); }
};

// None of these throws.
FixtureResult loadFixture(std::string_view json);
FixtureResult loadFixtureFile(const std::string& path);

// One document object, as in a fixture's "documents"; the register number
// chooses which number field names it in errors.
DocumentResult loadDocument(std::string_view json, std::uint16_t registerNumber);

}  // namespace talmor::reg
