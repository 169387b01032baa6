// Helpers for expanding host/talmor_entries.inc.
#pragma once

#define TALMOR_EXPAND(...) __VA_ARGS__
#define TALMOR_STRIP(list) TALMOR_EXPAND list
