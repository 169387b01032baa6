/* Slots of the generated import table, for its assembler and C++ sides. */
#pragma once

#define GENERATED_IMPORT_COUNT 2651
