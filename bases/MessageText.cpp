// Stored message text (lines ended by CR) to the article lines of a slot, and the
// subfields of a JAM message header to the slot's message fields.
#include "bases/MessageText.h"

#include <cstring>
#include <string_view>

#include "bases/BaseRecords.h"
#include "bases/CodePage.h"
#include "util/Tools32.h"

namespace drav {

void MessageTextToLines(NNServ& slot, const char* text, std::size_t length) {
  // Each line ends at a CR; LF bytes are dropped wherever they stand, and bytes after the
  // last CR make no line. The strings of the lines before are reused where there are some,
  // so reading message after message allocates little.
  std::size_t count = 0;
  const char* const end = text + length;
  // Most texts hold no LF at all: one look over the whole text spares a search per line.
  const bool anyLf = length > 0 && std::memchr(text, '\n', length) != nullptr;
  for (const char* at = text; length > 0 && at < end;) {
    const char* const cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
    if (cr == nullptr) break;
    if (count == slot.Text.size()) slot.Text.emplace_back();
    std::string& line = slot.Text[count++];
    line.clear();
    if (!anyLf) line.assign(at, static_cast<std::size_t>(cr - at));
    while (anyLf && at < cr) {
      const char* const lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(cr - at)));
      const char* const stop = lf == nullptr ? cr : lf;
      line.append(at, static_cast<std::size_t>(stop - at));
      at = lf == nullptr ? cr : lf + 1;
    }
    ReadingConversionInPlace(line);
    at = cr + 1;
  }
  slot.Text.resize(count);
}

namespace {

// The value of an FTS kludge when its name (matched in any case) is `name`: the rest of
// the kludge without the bytes 0x00 to 0x20 at either end.
bool TakeKludge(std::string_view kludge, std::string_view name, std::string& value) {
  if (kludge.size() < name.size() || UpperAscii(kludge.substr(0, name.size())) != name) return false;
  value = TrimControls(kludge.substr(name.size()));
  return true;
}

}  // namespace

void ParseJamSubfields(NNServ& slot, const unsigned char* block, std::size_t length) {
  slot.MsgRfcReplyTo.clear();
  slot.MsgReplyAddr.clear();
  slot.MsgFromAddr.clear();
  slot.MsgToAddr.clear();
  slot.MsgFrom.clear();
  slot.MsgTo.clear();
  slot.MsgSubject.clear();
  slot.MsgId.clear();
  std::size_t at = 0;
  while (at < length) {
    if (length - at < JamSubfieldHeadSize) return;
    const std::uint16_t loId = LoadU16(block + at);
    const std::uint32_t datLen = LoadU32(block + at + 4);
    if (datLen > length - at - JamSubfieldHeadSize) return;
    const std::string_view data(reinterpret_cast<const char*>(block + at + JamSubfieldHeadSize), datLen);
    switch (loId) {
      case 0: ReadingConversionInto(slot.MsgFromAddr, data); break;
      case 1: ReadingConversionInto(slot.MsgToAddr, data); break;
      case 2: ReadingConversionInto(slot.MsgFrom, data); break;
      case 3: ReadingConversionInto(slot.MsgTo, data); break;
      case 4: ReadingConversionInto(slot.MsgId, data); break;
      case 6: ReadingConversionInto(slot.MsgSubject, data); break;
      case 2000:
        if (!TakeKludge(data, "RFC-REPLY-TO:", slot.MsgRfcReplyTo)) TakeKludge(data, "REPLYADDR:", slot.MsgReplyAddr);
        break;
      default: break;
    }
    at += JamSubfieldHeadSize + datLen;
  }
}

}  // namespace drav
