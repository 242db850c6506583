// FTN addresses: the parser, the usable-address test, and the Internet forms built from
// them (domain names under FtnInternetDomain, Message-IDs, From header values).
#include "ftn/ftn_address.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/charsets.h"
#include "core/crc32.h"
#include "core/digest.h"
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

// The atext characters of RFC 5322: letters, digits and !#$%&'*+-/=?^_`{|}~; by table, as
// every Message-ID served is checked.
constexpr auto AtextTable = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("!#$%&'*+-/=?^_`{|}~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool IsAtext(char c) { return AtextTable[static_cast<unsigned char>(c)]; }

// A dot-atom-text of RFC 5322: runs of atext joined by single dots.
bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' ? text[i + 1] == '.' : !IsAtext(text[i])) return false;
  }
  return true;
}

// The right side of a msg-id: a dot-atom, or a literal in brackets of printable ASCII.
bool IsIdRight(std::string_view text) {
  if (IsDotAtom(text)) return true;
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  for (const char c : text.substr(1, text.size() - 2)) {
    if (c < '!' || c > '~' || c == '[' || c == ']' || c == '\\') return false;
  }
  return true;
}

// The domains of the Message-IDs the gate makes of its own, under FtnInternetDomain: no MSGID
// maps to them.
constexpr std::string_view MappedIdDomain = "badmsgid.";
constexpr std::string_view ContentIdDomain = ".nomsgid.";

// True when text ends with the suffix, letters in either case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  return std::equal(end.begin(), end.end(), suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == b; });
}

bool IsGateMadeId(std::string_view id) {
  if (id.ends_with('>')) id.remove_suffix(1);
  const std::size_t at = id.rfind('@');
  if (at == std::string_view::npos) return false;
  std::string_view domain = id.substr(at + 1);
  const std::string_view top = FtnInternetDomain;
  if (!EndsWithIgnoringCase(domain, top)) return false;
  domain.remove_suffix(top.size());
  return (domain.size() == MappedIdDomain.size() && EndsWithIgnoringCase(domain, MappedIdDomain)) ||
         (domain.size() > ContentIdDomain.size() && EndsWithIgnoringCase(domain, ContentIdDomain));
}

std::string Hex16(std::uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

// A text as a dot-atom: what atext lacks becomes a dot, runs of dots one, none at either end.
std::string DotAtomOf(std::string_view text) {
  std::string atom;
  for (const char c : text) {
    const char kept = IsAtext(c) ? c : '.';
    if (kept == '.' && (atom.empty() || atom.back() == '.')) continue;
    atom += kept;
  }
  if (!atom.empty() && atom.back() == '.') atom.pop_back();
  return atom;
}

// An addr-spec of a dot-atom, "@" and a dot-atom: the only form a From address takes here.
bool IsAddrSpec(std::string_view text) {
  const std::size_t at = text.rfind('@');
  return at != std::string_view::npos && IsDotAtom(text.substr(0, at)) && IsDotAtom(text.substr(at + 1));
}

// A reply address as a From value can take it: the text itself, or what its last angle
// brackets hold; empty when neither is an address.
std::string ReplyAddressOf(std::string_view text) {
  const std::string trimmed = TrimControls(text);
  if (IsAddrSpec(trimmed)) return trimmed;
  const std::size_t open = trimmed.rfind('<');
  const std::size_t close = trimmed.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    const std::string inside = trimmed.substr(open + 1, close - open - 1);
    if (IsAddrSpec(inside)) return inside;
  }
  return std::string();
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

std::string FtnAddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.Zone) + ':' + std::to_string(address.Net) + '/' +
                     std::to_string(address.Node);
  if (address.Point != 0) text += '.' + std::to_string(address.Point);
  return text;
}

bool IsFtnAddress(const std::string& text) {
  if (text.empty()) return false;
  const FtnAddress address = ParseFtnAddress(text);
  return address.Zone != 0 && address.Net != 0;
}

bool IsValidMessageId(std::string_view text) {
  if (text.size() < 5 || text.size() > LongestMessageIdText || text.front() != '<' || text.back() != '>') return false;
  const std::string_view inside = text.substr(1, text.size() - 2);
  const std::size_t at = inside.find('@');
  return at != std::string_view::npos && IsDotAtom(inside.substr(0, at)) && IsIdRight(inside.substr(at + 1));
}

bool HasMsgId(std::string_view msgId) {
  return std::any_of(msgId.begin(), msgId.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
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
  if (IsValidMessageId(id) && !IsGateMadeId(id)) return id;
  // Of the value without the blanks and control bytes around it, which writers add or leave out.
  return "<" + Hex16(DigestOf(TrimControls(msgId))) + "@" + std::string(MappedIdDomain) + FtnInternetDomain + ">";
}

std::string ContentMessageId(std::string_view areaTag, std::uint64_t contentDigest) {
  // Room for the rest of the longest form within the longest Message-ID.
  constexpr std::size_t longestTag = 160;
  std::string tag = LowerAscii(DotAtomOf(areaTag.substr(0, longestTag)));
  if (tag.empty()) tag = "area";
  return "<" + Hex16(DigestOf(areaTag, contentDigest)) + "@" + tag + std::string(ContentIdDomain) +
         FtnInternetDomain + ">";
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
    for (const char c : display) {
      if (c == '"' || c == '\\') value += '\\';
      value += (static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7F ? ' ' : c;
    }
    value += '"';
  } else {
    value += display;
  }
  value += " <";
  std::string address = ReplyAddressOf(IsAscii(replyAddr) ? replyAddr : AddressNameOf(replyAddr));
  if (address.empty()) address = ReplyAddressOf(IsAscii(rfcReplyTo) ? rfcReplyTo : AddressNameOf(rfcReplyTo));
  if (address.empty()) {
    address = DotAtomOf(AddressNameOf(name));
    if (address.empty()) address = "unknown";
    address += '@';
    const std::size_t domainAt = address.size();
    AppendInternetForm(address, fromAddr);
    if (!IsAscii(std::string_view(address).substr(domainAt))) {
      const std::string spelled = AddressNameOf(std::string_view(address).substr(domainAt));
      address.replace(domainAt, std::string::npos, spelled);
    }
    if (!IsDotAtom(std::string_view(address).substr(domainAt))) {
      address.replace(domainAt, std::string::npos, UnknownSenderDomain);
    }
  }
  value += address;
  value += '>';
  return value;
}

std::string MsgIdOf(std::string_view messageId) {
  const std::string whole = TrimControls(messageId);
  if (IsGateMadeId(whole)) return std::string();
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
