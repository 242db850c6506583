// FTN addresses: the parser, the usable-address test, and the Internet forms built from
// them (domain names under FtnInternetDomain, Message-IDs, From header values).
#include "fido/Fido.h"

#include "util/Tools32.h"

namespace drav {

namespace {

// The value of one address piece: a whole signed 32-bit integer, of which the low 16 bits
// are kept; anything else gives 0.
std::uint16_t PieceValue(std::string_view piece) {
  std::int32_t value = 0;
  if (!ReadInteger(piece, value)) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

// Cuts the text at the first separator: gives what lies before it, leaves what follows in
// rest; false when the separator is missing.
bool TakeBefore(std::string& rest, char separator, std::string& piece) {
  const std::size_t at = rest.find(separator);
  if (at == std::string::npos) return false;
  piece = rest.substr(0, at);
  rest.erase(0, at + 1);
  return true;
}

}  // namespace

FtnAddress ParseFtnAddress(const std::string& text) {
  FtnAddress address;
  std::string rest = text;
  TrimBlanks(rest);
  rest = rest.substr(0, rest.find('@'));
  std::string piece;
  if (!TakeBefore(rest, ':', piece)) return address;
  address.Zone = PieceValue(piece);
  if (!TakeBefore(rest, '/', piece)) return address;
  address.Net = PieceValue(piece);
  if (!TakeBefore(rest, '.', piece)) {
    address.Node = PieceValue(rest);
    return address;
  }
  address.Node = PieceValue(piece);
  address.Point = PieceValue(rest);
  return address;
}

bool IsFtnAddress(const std::string& text) {
  if (text.empty()) return false;
  const FtnAddress address = ParseFtnAddress(text);
  return address.Zone != 0 && address.Net != 0;
}

std::string FtnToInternet(const std::string& text) {
  std::string digits = text;
  TrimToDigits(digits);
  if (digits.empty()) return text;
  const FtnAddress address = ParseFtnAddress(digits);
  if (address.Zone == 0 || address.Net == 0) return text;
  return "p" + std::to_string(address.Point) + ".f" + std::to_string(address.Node) + ".n" +
         std::to_string(address.Net) + ".z" + std::to_string(address.Zone) + "." +
         FtnInternetDomain;
}

std::string MessageIdOf(const std::string& msgId) {
  const CharSet blank(" ");
  return "<" + ExtractField(2, msgId, blank) + "@" + FtnToInternet(ExtractField(1, msgId, blank)) +
         ">";
}

std::string FromValue(const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr) {
  const std::string quoted = "\"" + name + "\" <";
  if (!replyAddr.empty()) return quoted + replyAddr + ">";
  if (!rfcReplyTo.empty()) return quoted + rfcReplyTo + ">";
  std::string local = name;
  ReplaceAll(local, " ", ".");
  return quoted + local + "@" + FtnToInternet(fromAddr) + ">";
}

}  // namespace drav
