// FTN addresses: the parser, the usable-address test, and the Internet forms built from
// them (domain names under FtnInternetDomain, Message-IDs, From header values).
#include "ftn/ftn_address.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/charsets.h"
#include "core/crc32.h"
#include "core/text_fields.h"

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

// The Internet domain form of an FTN address (text that holds none stays as it is), appended
// to out: every Message-ID and From value of an overview is built with it, so it builds in place.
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

// One label of an FTN domain: the letter and a number of 1 to 5 digits up to 65535.
bool TakeDomainLabel(std::string_view& rest, char letter, std::uint16_t& value) {
  if (rest.empty() || (rest.front() | 0x20) != letter) return false;
  std::size_t end = 1;
  std::uint32_t number = 0;
  while (end < rest.size() && end <= 5 && IsDigitChar(rest[end])) {
    number = number * 10 + static_cast<std::uint32_t>(rest[end] - '0');
    ++end;
  }
  if (end == 1 || number > 0xFFFFu) return false;
  if (end < rest.size() && rest[end] != '.') return false;
  value = static_cast<std::uint16_t>(number);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return true;
}

// The address of a domain that AppendInternetForm wrote: "p46.f448.n5080.z2.fidonet.org".
bool ParseFtnDomain(std::string_view domain, FtnAddress& address) {
  const std::string_view suffix = FtnInternetDomain;
  if (domain.size() <= suffix.size() + 1 ||
      LowerAscii(domain.substr(domain.size() - suffix.size())) != suffix ||
      domain[domain.size() - suffix.size() - 1] != '.') {
    return false;
  }
  std::string_view rest = domain.substr(0, domain.size() - suffix.size());
  return TakeDomainLabel(rest, 'p', address.Point) && TakeDomainLabel(rest, 'f', address.Node) &&
         TakeDomainLabel(rest, 'n', address.Net) && TakeDomainLabel(rest, 'z', address.Zone) &&
         rest.empty() && address.Zone != 0 && address.Net != 0;
}

// A part of a Message-ID that can stand in a MSGID: printable ASCII without blanks.
bool IsIdText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c <= ' ' || c > '~' || c == '<' || c == '>') return false;
  }
  return true;
}

bool IsSerial(std::string_view text) {
  if (text.size() != 8) return false;
  for (const char c : text) {
    if (!IsDigitChar(c) && !((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) return false;
  }
  return true;
}

std::string HexSerial(std::uint32_t serial) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(serial));
  return digits;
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

std::string InternetFormOf(std::string_view address) {
  std::string form;
  AppendInternetForm(form, address);
  return form;
}

std::string FromValue(std::string_view display, const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr) {
  std::string value;
  value.reserve(display.size() + name.size() + replyAddr.size() + rfcReplyTo.size() + fromAddr.size() + 48);
  // A name that keeps no character outside ASCII in the charset is no encoded word: it is
  // quoted like an ASCII one, so that no special character of it stands bare.
  if (IsAscii(name) || display.find("=?") == std::string_view::npos) {
    value += '"';
    value += display;
    value += '"';
  } else {
    value += display;
  }
  value += " <";
  std::string address;
  if (!replyAddr.empty() || !rfcReplyTo.empty()) {
    address = replyAddr.empty() ? rfcReplyTo : replyAddr;
  } else {
    address = AddressNameOf(name);
    address += '@';
    AppendInternetForm(address, fromAddr);
  }
  value += IsAscii(address) ? address : AddressNameOf(address);
  value += '>';
  return value;
}

std::string MsgIdOf(std::string_view messageId) {
  const std::string whole = TrimControls(messageId);
  std::string_view id = whole;
  if (id.starts_with('<')) id.remove_prefix(1);
  if (id.ends_with('>')) id.remove_suffix(1);
  const std::size_t at = id.rfind('@');
  if (at == std::string_view::npos) return std::string();
  const std::string_view local = id.substr(0, at);
  const std::string_view domain = id.substr(at + 1);
  if (!IsIdText(local) || !IsIdText(domain)) return std::string();
  FtnAddress address;
  if (ParseFtnDomain(domain, address)) {
    std::string msgId;
    AppendPart(msgId, "", address.Zone);
    AppendPart(msgId, ":", address.Net);
    AppendPart(msgId, "/", address.Node);
    if (address.Point != 0) AppendPart(msgId, ".", address.Point);
    msgId += ' ';
    msgId.append(local);
    return msgId;
  }
  std::string msgId(domain);
  msgId += ' ';
  if (IsSerial(local)) {
    msgId.append(local);
  } else {
    msgId += HexSerial(Crc32(whole));
  }
  return msgId;
}

std::uint32_t NextMsgIdSerial(MsgIdSerials& serials, double unixSeconds) {
  const auto sixteenths = static_cast<std::uint64_t>(unixSeconds < 0 ? 0 : unixSeconds * 16);
  const auto now = static_cast<std::uint32_t>(sixteenths & 0xFFFFFFFFu);
  // Compared as a distance on the circle of 32-bit values, so the wrap is no step back.
  const bool ahead = static_cast<std::int32_t>(now - serials.last) > 0;
  serials.last = !serials.started || ahead ? now : serials.last + 1;
  serials.started = true;
  return serials.last;
}

std::string NewMsgId(std::string_view address, std::uint32_t serial) {
  std::string msgId(address);
  msgId += ' ';
  msgId += HexSerial(serial);
  return msgId;
}

}  // namespace drav
