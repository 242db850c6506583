// Stored message text (lines ended by CR) to text lines, the subfields of a JAM message
// header to the fields of a stored message, and kludge values of Squish control information.
#include "msgbase/message_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msgbase/base_records.h"
#include "core/text_fields.h"

namespace drav {

// Lines are overwritten in place by index; the list grows only once count reaches its size.
void MessageTextToLines(const char* text, std::size_t length, LineList& lines) {
  std::size_t count = 0;
  std::string scratch;
  ForEachTextLine(text, length, scratch, [&](std::string_view line) {
    if (count == lines.size()) lines.emplace_back();
    lines[count++].assign(line);
  });
  // Cuts strings left from a longer earlier text; for an empty text count stays 0 and the list is
  // emptied.
  lines.resize(count);
}

bool TakeKludge(std::string_view kludge, std::string_view name, std::string& value) {
  // Only the kludge's start is put in upper case, so a name given in lower case never matches. The
  // name carries its closing blank or colon, which keeps a longer word with the same start from
  // matching.
  if (kludge.size() < name.size() || UpperAscii(kludge.substr(0, name.size())) != name) return false;
  value = TrimControls(kludge.substr(name.size()));
  return true;
}

bool TakeRoutingKludge(std::string_view kludge, RoutingKludges& routing) {
  return TakeKludge(kludge, "INTL ", routing.intl) || TakeKludge(kludge, "FMPT ", routing.fmpt) ||
         TakeKludge(kludge, "TOPT ", routing.topt);
}

namespace {

// A point number of an FMPT or TOPT kludge; `otherwise` when there is none or it is no number.
std::uint16_t PointOf(const std::string& kludge, std::uint16_t otherwise) {
  // At most five characters, all of them digits, keep std::stoul from throwing; a value such as
  // 70000 gets through here and is turned down by the range check below.
  if (kludge.empty() || kludge.size() > 5 || !std::all_of(kludge.begin(), kludge.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return otherwise;
  const unsigned long point = std::stoul(kludge);
  return point > 0xFFFF ? otherwise : static_cast<std::uint16_t>(point);
}

}  // namespace

void ApplyRoutingKludges(const RoutingKludges& routing, FtnAddress& from, FtnAddress& to) {
  const CharSet blanks(" \t");
  if (FieldCount(routing.intl, blanks) >= 2) {
    const FtnAddress intlTo = ParseFtnAddress(ExtractField(1, routing.intl, blanks));
    const FtnAddress intlFrom = ParseFtnAddress(ExtractField(2, routing.intl, blanks));
    // INTL gives no point here, so the end keeps the one it had. Each end is judged alone: a zero
    // zone or net in one leaves only that one unchanged.
    if (intlTo.Zone != 0 && intlTo.Net != 0) to = FtnAddress{intlTo.Zone, intlTo.Net, intlTo.Node, to.Point};
    if (intlFrom.Zone != 0 && intlFrom.Net != 0) {
      from = FtnAddress{intlFrom.Zone, intlFrom.Net, intlFrom.Node, from.Point};
    }
  }
  // Runs after INTL, which carries the old points over. Without FMPT or TOPT the point stays,
  // while a value of 0 sets it to 0.
  from.Point = PointOf(routing.fmpt, from.Point);
  to.Point = PointOf(routing.topt, to.Point);
}

void TakeReplyOrCharsetKludge(std::string_view kludge, StoredMessage& message) {
  if (!TakeKludge(kludge, "RFC-REPLY-TO:", message.RfcReplyTo) && !TakeKludge(kludge, "REPLYADDR:", message.ReplyAddr) &&
      !TakeKludge(kludge, "TZUTC:", message.TzUtc) && !TakeKludge(kludge, RfcMessageIdKludge, message.RfcMessageId))
    TakeKludge(kludge, "CHRS:", message.Chrs);
}

std::string_view FixedText(const unsigned char* field, std::size_t size) {
  // The view points into the caller's buffer and is good only as long as that is.
  const auto* end = std::find(field, field + size, 0);
  return std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

void DropLinesAfterOrigin(LineList& text) {
  // Walking from the end makes the last origin line the cut, so one quoted higher up cuts nothing.
  // As n is one past the index, resize(n) keeps the origin line itself.
  for (std::size_t n = text.size(); n > 0; --n) {
    if (text[n - 1].find(" * Origin:") != std::string::npos) {
      text.resize(n);
      return;
    }
  }
}

void ParseJamSubfields(const unsigned char* block, std::size_t length, StoredMessage& message) {
  RoutingKludges routing;
  ForEachJamSubfield(block, length, [&message, &routing](std::uint16_t loId, std::string_view data) {
    switch (loId) {
      case 0: message.FromAddr.assign(data); break;
      case 1: message.ToAddr.assign(data); break;
      case 2: message.From.assign(data); break;
      case 3: message.To.assign(data); break;
      case 4: message.MsgId.assign(data); break;
      case 6: message.Subject.assign(data); break;
      case 2000:
        // Routing kludges are only gathered here and applied after the walk, because an address
        // subfield may follow them in the block and would overwrite the result.
        if (!TakeRoutingKludge(data, routing)) TakeReplyOrCharsetKludge(data, message);
        break;
      default: break;
    }
  });
  // Netmail's kludges say more of its ends than the address subfields may.
  if (!routing.Any()) return;
  // The addresses go from text to numbers and back only when a routing kludge was found; otherwise
  // their text stays as stored. With FromAddr 2:5020/1 and FMPT 7, the sender becomes point 7 of
  // that node.
  FtnAddress from = ParseFtnAddress(message.FromAddr);
  FtnAddress to = ParseFtnAddress(message.ToAddr);
  ApplyRoutingKludges(routing, from, to);
  message.FromAddr = FtnAddressText(from);
  message.ToAddr = FtnAddressText(to);
}

std::string_view WrittenPartOf(std::string_view text) {
  const std::size_t origin = text.rfind(" * Origin:");
  if (origin == std::string_view::npos) return text;
  const std::size_t end = text.find('\r', origin);
  // The CR that ends the origin line is kept. An origin line without a CR is the last thing in the
  // text, so the whole text is returned.
  return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

std::string_view SquishKludgeRest(const unsigned char* control, std::size_t length, std::string_view kludge) {
  const std::string_view info(reinterpret_cast<const char*>(control),
                              static_cast<std::size_t>(std::find(control, control + length, 0) - control));
  const std::size_t at = info.find(kludge);
  if (at == std::string_view::npos) return {};
  // Skips the kludge and the one byte after its colon: "\x01MSGID:" found at 0 has 7 bytes, so the
  // value starts at 8. The match is exact in letter case, unlike SquishKludgeValue.
  const std::size_t start = at + kludge.size() + 1;
  if (start >= info.size()) return {};
  return info.substr(start);
}

std::string SquishKludgeValue(const unsigned char* control, std::size_t length, std::string_view name) {
  std::string_view info(reinterpret_cast<const char*>(control),
                        static_cast<std::size_t>(std::find(control, control + length, 0) - control));
  std::string chrs;
  while (!info.empty()) {
    // The search starts at 1 to pass the 0x01 that opens this kludge. For "\x01CHRS: CP866
    // 2\x01PID: x" end is 14, and the 13 bytes between go to TakeKludge.
    const std::size_t end = info.find('\x01', 1);
    if (info.front() == '\x01' && TakeKludge(info.substr(1, end == std::string_view::npos ? end : end - 1), name, chrs))
      return chrs;
    if (end == std::string_view::npos) break;
    // Leaves the next 0x01 in front, which the check above needs; bytes before the first 0x01 are
    // passed over the same way.
    info.remove_prefix(end);
  }
  return chrs;
}

namespace {

// The number (from 1) of the last line holding " * Origin:", of the `lines` lines of a text;
// 0 when none does. The lines are walked from the last back: the origin line stands near the
// end, before the SEEN-BY and PATH lines.
std::size_t LastOriginLine(const char* text, std::size_t length, std::size_t lines) {
  if (length == 0) return 0;  // an empty text may come without storage at all
  std::string scratch;
  // Starts at the last CR because bytes after it make no line in ForEachTextLine either. That
  // keeps number, counted down from the forward count, in step with the lines.
  const char* stop = static_cast<const char*>(::memrchr(text, '\r', length));
  for (std::size_t number = lines; stop != nullptr && number > 0; --number) {
    const char* const before = static_cast<const char*>(::memrchr(text, '\r', static_cast<std::size_t>(stop - text)));
    const char* const start = before == nullptr ? text : before + 1;
    // LF bytes are taken out before the search, so an origin mark broken by one is found just as
    // in the finished lines.
    const std::string_view line = WithoutLf(std::string_view(start, static_cast<std::size_t>(stop - start)), scratch);
    if (line.find(" * Origin:") != std::string_view::npos) return number;
    stop = before;
  }
  return 0;
}

}  // namespace

StoredTextLines TellStoredTextLines(const char* text, std::size_t length, bool keepToLastOrigin) {
  StoredTextLines told;
  std::size_t lines = 0, chrsLine = 0;
  std::string scratch, chrs;
  ForEachTextLine(text, length, scratch, [&](std::string_view line) {
    ++lines;
    if (chrsLine == 0 && !line.empty() && line.front() == '\x01' && TakeKludge(line.substr(1), "CHRS:", chrs)) {
      chrsLine = lines;
    }
  });
  const std::size_t lastOrigin = keepToLastOrigin ? LastOriginLine(text, length, lines) : 0;
  told.count = lastOrigin > 0 ? lastOrigin : lines;
  if (chrsLine != 0 && chrsLine <= told.count) told.chrs = std::move(chrs);
  return told;
}

std::string TextChrsOf(const LineList& lines) {
  std::string chrs;
  for (const std::string& line : lines) {
    // The first CHRS line ends the search even when its value is empty, as in TellStoredTextLines;
    // the two must agree.
    if (!line.empty() && line.front() == '\x01' && TakeKludge(std::string_view(line).substr(1), "CHRS:", chrs)) break;
  }
  return chrs;
}

}  // namespace drav
