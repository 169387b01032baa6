/* A second import table from the plug-in's own thunk source: slots, thunks
 * and stubs for the host interface's full size, bound by the benchmark's own
 * resolver. */
#include "bench/generated_table_count.h"

#define IMPORT_PREFIX benchImport
#define IMPORT_RESOLVE benchResolveImport
#define IMPORT_COUNT GENERATED_IMPORT_COUNT
#include "platform/import_thunks.S.inc"
