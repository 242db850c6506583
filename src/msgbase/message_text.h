// Stored message text to text lines, the subfields of a JAM message header to the fields of
// a stored message, and kludges of Squish control information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "msgbase/base_records.h"
#include "msgbase/stored_message.h"
#include "core/line_list.h"
#include "ftn/ftn_address.h"

namespace drav {

// A stored line without its LF bytes: the line itself when it has none, else its other bytes
// gathered in scratch.
inline std::string_view WithoutLf(std::string_view line, std::string& scratch) {
  if (line.find('\n') == std::string_view::npos) return line;
  scratch.clear();
  for (const char c : line) {
    if (c != '\n') scratch.push_back(c);
  }
  return scratch;
}
// Calls take(line) for each line of a text whose lines end with CR, as stored: LF bytes are
// dropped wherever they stand, and bytes after the last CR make no line. A line is a view of
// the text itself, or of scratch when LF bytes had to be taken out of it.
template <typename Take>
void ForEachTextLine(const char* text, std::size_t length, std::string& scratch, Take&& take) {
  if (length == 0) return;
  const char* const end = text + length;
  // Most texts hold no LF at all: one look over the whole text spares a search per line.
  const bool anyLf = std::memchr(text, '\n', length) != nullptr;
  for (const char* at = text; at < end;) {
    const char* const cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
    if (cr == nullptr) return;
    const std::string_view line(at, static_cast<std::size_t>(cr - at));
    take(anyLf ? WithoutLf(line, scratch) : line);
    at = cr + 1;
  }
}
// Makes lines the lines of a text whose lines end with CR, as stored (ForEachTextLine).
// The strings already in lines are reused, so reading message after message allocates little.
void MessageTextToLines(const char* text, std::size_t length, LineList& lines);
// The text's lines as a base reader keeps them, told without making them: how many there
// are (with keepToLastOrigin, as for Squish, only those up to the last line holding
// " * Origin:", when there is one) and the CHRS value of the first CHRS kludge line among
// them (TextChrsOf).
struct StoredTextLines {
  std::size_t count = 0;
  std::string chrs;
};
StoredTextLines TellStoredTextLines(const char* text, std::size_t length, bool keepToLastOrigin);
// Calls visit(loId, data) for each whole subfield of a block of JAM subfields, in order; a
// subfield whose length runs past the block ends the walk.
template <typename Visit>
void ForEachJamSubfield(const unsigned char* block, std::size_t length, Visit&& visit) {
  std::size_t at = 0;
  while (at < length && length - at >= JamSubfieldHeadSize) {
    const std::uint16_t loId = LoadU16(block + at);
    const std::uint32_t datLen = LoadU32(block + at + 4);
    if (datLen > length - at - JamSubfieldHeadSize) return;
    visit(loId, std::string_view(reinterpret_cast<const char*>(block + at + JamSubfieldHeadSize), datLen));
    at += JamSubfieldHeadSize + datLen;
  }
}
// The value of an FTS kludge (without its 0x01) when its name, matched in any letter case, is
// `name` (upper case, "CHRS:"): the rest of the kludge without the bytes 0x00 to 0x20 at
// either end. False, value untouched, for a kludge of another name.
bool TakeKludge(std::string_view kludge, std::string_view name, std::string& value);
// What the INTL, FMPT and TOPT kludges of a netmail message give: their values.
struct RoutingKludges {
  std::string intl;
  std::string fmpt;
  std::string topt;
  bool Any() const { return !intl.empty() || !fmpt.empty() || !topt.empty(); }
};
// Takes the kludge (without its 0x01) when it is INTL, FMPT or TOPT; false for another.
bool TakeRoutingKludge(std::string_view kludge, RoutingKludges& routing);
// The addresses of a message's ends with the kludges applied: the zone:net/node of each end
// from INTL (destination first), the points from FMPT and TOPT; a value that is no address
// or number changes nothing.
void ApplyRoutingKludges(const RoutingKludges& routing, FtnAddress& from, FtnAddress& to);
// The name of the kludge in which the gate keeps the Message-ID of the article it wrote the
// message for (written "RFC-Message-ID:"), in upper case as TakeKludge matches it.
inline constexpr std::string_view RfcMessageIdKludge = "RFC-MESSAGE-ID:";
// A name or subject field of a fixed message header: up to its first NUL, or the whole field.
std::string_view FixedText(const unsigned char* field, std::size_t size);
// Drops the lines after the last origin line (the SEEN-BY and PATH lines of echomail).
void DropLinesAfterOrigin(LineList& text);
// Sets the field of message that an FTS kludge (without its 0x01) gives, when it is one the
// readers keep beyond the addresses and ids: RFC-REPLY-TO, REPLYADDR, TZUTC, RFC-Message-ID or CHRS.
void TakeReplyOrCharsetKludge(std::string_view kludge, StoredMessage& message);
// Sets the fields of message that subfields give (addresses, with the INTL, FMPT and TOPT
// kludges among them applied; names, MSGID, subject, the reply
// kludges and CHRS) from a block of subfields, a later subfield of a kind replacing an earlier.
void ParseJamSubfields(const unsigned char* block, std::size_t length, StoredMessage& message);
// What follows a kludge in Squish control information (kludges each after 0x01, up to the
// first NUL): for kludge "\x01MSGID:", the bytes after the first such kludge and the one byte
// after its colon, to the end of the control information; empty when there is no such
// kludge. Its value is that up to the next 0x01.
std::string_view SquishKludgeRest(const unsigned char* control, std::size_t length, std::string_view kludge);
// The part of a stored text its writer wrote: up to the end of the last line holding
// " * Origin:", without the SEEN-BY and PATH lines that each system the message passes
// adds; the whole text when it has no origin line.
std::string_view WrittenPartOf(std::string_view text);
// The value of the first kludge of Squish control information with that name ("CHRS:", any
// letter case), without the bytes 0x00 to 0x20 at either end; empty when there is none.
std::string SquishKludgeValue(const unsigned char* control, std::size_t length, std::string_view name);
inline std::string SquishChrs(const unsigned char* control, std::size_t length) {
  return SquishKludgeValue(control, length, "CHRS:");
}
// The value of the first CHRS kludge line of a text (0x01, then "CHRS:" in any letter case),
// trimmed as above: a kludge a tosser left in the text. Empty when there is none.
std::string TextChrsOf(const LineList& lines);

}  // namespace drav
