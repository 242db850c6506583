// Stored message text to text lines, and the subfields of a JAM message header to the
// fields of a stored message.
#pragma once

#include <cstddef>

#include "msgbase/stored_message.h"
#include "core/line_list.h"

namespace drav {

// Makes lines the lines of a text whose lines end with CR, as stored (LF bytes dropped).
// The strings already in lines are reused, so reading message after message allocates little.
void MessageTextToLines(const char* text, std::size_t length, LineList& lines);
// Sets the fields of message that subfields give (addresses, names, MSGID, subject and the
// reply kludges) from a block of subfields, a later subfield of a kind replacing an earlier.
void ParseJamSubfields(const unsigned char* block, std::size_t length, StoredMessage& message);

}  // namespace drav
