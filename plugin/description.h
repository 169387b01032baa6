// The plug-in's description: the host function it extends (highlighted) and its
// one command. Given to the host and put into the plug-in's own messages.
#pragma once

#include "support/mazovia.h"

namespace merdal {

using DescriptionText = mazovia::Encoded<"\x02REJESTR DOKUMENTÓW SPRZEDAŻY:\x01\n1. Wyślij dokumenty w pliku - Ctrl+1">;

inline constexpr const char* PluginDescription = DescriptionText::value.data();
static_assert(DescriptionText::size == 68, "68 bytes and the zero the host receives");

}  // namespace merdal
