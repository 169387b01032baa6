// The stand-in's export table, by ordinal. On Windows the linker builds it from
// the generated .def; natively this table stands in for it, and the process's
// procedure lookup (standin/winapi) reads it.
#include "standin/talmor/export_table.h"

#include "standin/talmor/exported_entries.h"
#include "standin/talmor/exports.h"

talmor::OrdinalExport OrdinalExports[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) \
  {ordinal, reinterpret_cast<void*>(&TALMOR_EXPORTED_##kind(name))},
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
    {0, nullptr},
};
