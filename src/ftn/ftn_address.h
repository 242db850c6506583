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
bool IsFtnAddress(const std::string& text);
// The two directions of the gate's one mapping between FTN MSGIDs and Message-IDs.
// MessageIdOf: MSGID "2:5080/448.46 d682bc34" gives <d682bc34@p46.f448.n5080.z2.fidonet.org>.
std::string MessageIdOf(const std::string& msgId);
// MsgIdOf: such a Message-ID gives its MSGID back ("Z:N/F serial" when the point is 0); one of
// the form <8 hex digits@domain>, which MessageIdOf makes of a MSGID with a domain origin,
// gives "domain serial"; any other gives its domain and the CRC-32 of the whole Message-ID in
// eight hex digits. Empty when the text holds no Message-ID with a domain.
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
// The From header value of a message, its values in UTF-8: the sender name as a head writes
// it (display: EncodeHeaderValue of the name as a phrase in the served charset), in double
// quotes when that holds no encoded word; then in angle brackets the REPLYADDR address, else
// the RFC-REPLY-TO address, else the name spelled for an address (AddressNameOf), "@" and
// the Internet form of the sender address. Only ASCII stands in the brackets: an address
// with other characters is spelled as AddressNameOf spells a name.
std::string FromValue(std::string_view display, const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr);

}  // namespace drav
