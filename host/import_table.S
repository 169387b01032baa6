/* The plug-in's import table: one slot, thunk and stub for every entry of the
 * host interface that is bound on first use (all but the load-time import),
 * in the order of the entry list. */

        .set import_count, 0
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) IMPORT_COUNT_##kind
#define IMPORT_COUNT_STDCALL .set import_count, import_count + 1
#define IMPORT_COUNT_CDECL .set import_count, import_count + 1
#define IMPORT_COUNT_VARIADIC .set import_count, import_count + 1
#define IMPORT_COUNT_THISCALL .set import_count, import_count + 1
#define IMPORT_COUNT_HOSTSLOT .set import_count, import_count + 1
#define IMPORT_COUNT_LOADTIME
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY

#define IMPORT_PREFIX merdalImport
#define IMPORT_RESOLVE merdalResolveImport
#define IMPORT_COUNT import_count
#include "platform/import_thunks.S.inc"
#include "platform/fallback_stubs.S.inc"
