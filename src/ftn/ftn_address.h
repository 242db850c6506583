// FTN addresses: parsing, and their Internet forms (domain names, Message-IDs, From values).
// Pure text functions; text that holds no address gives zeros or comes back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drav {

struct FtnAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
};

inline constexpr const char* FtnInternetDomain = "fidonet.org";

FtnAddress ParseFtnAddress(std::string_view text);
// The text of an address, "zone:net/node", with ".point" when the point is not 0.
std::string FtnAddressText(const FtnAddress& address);
bool IsFtnAddress(const std::string& text);
// True for a valid msg-id of RFC 5536: "<", a dot-atom, "@", a dot-atom or a bracketed
// literal, ">", at most LongestMessageIdText characters (the longest RFC 3977 lets a
// newsreader send), all of them printable ASCII.
inline constexpr std::size_t LongestMessageIdText = 250;
bool IsValidMessageId(std::string_view text);
// True when a MSGID (or REPLY) value holds more than blanks and control bytes; a message
// whose MSGID holds nothing has no MSGID to make its Message-ID of.
bool HasMsgId(std::string_view msgId);
// The two directions of the gate's one mapping between FTN MSGIDs and Message-IDs.
// MessageIdOf: MSGID "2:5080/448.46 d682bc34" gives <d682bc34@p46.f448.n5080.z2.fidonet.org>:
// the serial (word 2), "@" and the Internet form of the origin (word 1). A value that makes no
// valid msg-id so (no serial, 8-bit bytes, "<" or ">", blanks or dots in the wrong places, too
// long), or one that would take a form the gate makes of its own, is mapped to
// <16 hex digits of its digest@badmsgid.fidonet.org>: the same for the same value, so that a
// REPLY naming it still finds it.
std::string MessageIdOf(const std::string& msgId);
// The Message-ID of a message without a MSGID: <16 hex digits@tag.nomsgid.fidonet.org>, the
// digits those of a digest of the area's tag and of the message's content digest, so that the
// same message in two areas has two; the tag lower-cased, made of what a domain may hold.
std::string ContentMessageId(std::string_view areaTag, std::uint64_t contentDigest);
// MsgIdOf: such a Message-ID gives its MSGID back ("Z:N/F serial" when the point is 0); one of
// the form <8 hex digits@domain>, which MessageIdOf makes of a MSGID with a domain origin,
// gives "domain serial"; any other gives its domain and the CRC-32 of the whole Message-ID in
// eight hex digits. Empty when the text holds no Message-ID with a domain, and for the forms
// the gate makes of its own (ContentMessageId, a mapped MSGID), which name no FTN message.
std::string MsgIdOf(std::string_view messageId);
// Serials of new MSGIDs: the time in sixteenths of a second since 1970, or one more than the
// last serial while the clock has not moved past it, so no two are alike in one run, nor
// across a restart within a second. The count wraps after eight and a half years.
struct MsgIdSerials {
  std::uint32_t last = 0;
  bool started = false;
};
std::uint32_t NextMsgIdSerial(MsgIdSerials& serials, double unixSeconds);

// A new MSGID for a message without one: the address, a blank, the serial in lower-case hex.
std::string NewMsgId(std::string_view address, std::uint32_t serial);
// The Internet domain form of an FTN address: "2:5020/1042" gives "p0.f1042.n5020.z2.fidonet.org";
// text that holds no address comes back unchanged.
std::string InternetFormOf(std::string_view address);
// The From header value of a message, its values in UTF-8, a valid mailbox of RFC 5322: the
// sender name as a head writes it (display: EncodeHeaderValue of the name as a phrase in the
// served charset), in double quotes (with a backslash before a quote or backslash of it) when
// that holds no encoded word; then in angle brackets the REPLYADDR address, else the
// RFC-REPLY-TO address (each only when it is an address, alone or in angle brackets of its
// own), else the name spelled for an address (AddressNameOf, with what an address cannot
// hold as dots, "unknown" when nothing is left), "@" and the Internet form of the sender
// address, or UnknownSenderDomain when that is no domain. Only ASCII stands in the brackets:
// an address with other characters is spelled as AddressNameOf spells a name.
inline constexpr const char* UnknownSenderDomain = "unknown.invalid";
std::string FromValue(std::string_view display, const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr);

}  // namespace drav
