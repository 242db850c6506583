// Stored message text to article lines, and JAM subfields to a slot's message fields.
#pragma once

#include <cstddef>

#include "server/NNServ.h"

namespace drav {

void MessageTextToLines(NNServ& slot, const char* text, std::size_t length);
void ParseJamSubfields(NNServ& slot, const unsigned char* block, std::size_t length);

}  // namespace drav
