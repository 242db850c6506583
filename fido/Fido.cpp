// FTN addresses: the parser, the usable-address test, and the Internet forms built from
// them (domain names under FtnInternetDomain, Message-IDs, From header values).
#include "fido/Fido.h"

#include <charconv>
#include <string_view>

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
bool TakeBefore(std::string_view& rest, char separator, std::string_view& piece) {
  const std::size_t at = rest.find(separator);
  if (at == std::string_view::npos) return false;
  piece = rest.substr(0, at);
  rest.remove_prefix(at + 1);
  return true;
}

bool IsBlankOrTabChar(char c) { return c == ' ' || c == '\t'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Appends the prefix and the number in decimal.
void AppendPart(std::string& out, std::string_view prefix, std::uint16_t value) {
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(prefix);
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// FtnToInternet appending to out: every Message-ID and From value of an overview is built
// with it, so it builds in place.
void AppendInternetForm(std::string& out, std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && !IsDigitChar(text[first])) ++first;
  while (last > first && !IsDigitChar(text[last - 1])) --last;
  const std::string_view digits = text.substr(first, last - first);
  const FtnAddress address = digits.empty() ? FtnAddress{} : ParseFtnAddress(digits);
  if (address.Zone == 0 || address.Net == 0) {
    out.append(text);
    return;
  }
  AppendPart(out, "p", address.Point);
  AppendPart(out, ".f", address.Node);
  AppendPart(out, ".n", address.Net);
  AppendPart(out, ".z", address.Zone);
  out += '.';
  out += FtnInternetDomain;
}

}  // namespace

FtnAddress ParseFtnAddress(std::string_view text) {
  FtnAddress address;
  std::string_view rest = text;
  while (!rest.empty() && IsBlankOrTabChar(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsBlankOrTabChar(rest.back())) rest.remove_suffix(1);
  rest = rest.substr(0, rest.find('@'));
  std::string_view piece;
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
  std::string out;
  AppendInternetForm(out, text);
  return out;
}

std::string MessageIdOf(const std::string& msgId) {
  const CharSet blank(" ");
  const std::string serial = ExtractField(2, msgId, blank);
  const std::string origin = ExtractField(1, msgId, blank);
  std::string id;
  id.reserve(serial.size() + origin.size() + 48);
  id += '<';
  id += serial;
  id += '@';
  AppendInternetForm(id, origin);
  id += '>';
  return id;
}

std::string FromValue(const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr) {
  std::string value;
  value.reserve(2 * name.size() + replyAddr.size() + rfcReplyTo.size() + fromAddr.size() + 48);
  value += '"';
  value += name;
  value += "\" <";
  if (!replyAddr.empty() || !rfcReplyTo.empty()) {
    value += replyAddr.empty() ? rfcReplyTo : replyAddr;
    value += '>';
    return value;
  }
  std::string local = name;
  ReplaceAll(local, " ", ".");
  value += local;
  value += '@';
  AppendInternetForm(value, fromAddr);
  value += '>';
  return value;
}

}  // namespace drav
