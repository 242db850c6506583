// Base64 and quoted-printable of RFC 2045, and the Q text of RFC 2047 encoded words.
#include "core/transfer_codings.h"

#include <array>
#include <cstdint>

namespace drav {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a base64 character; -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> Values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < Alphabet.size(); ++i) values[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte that "=" and two hex digits at position spell; -1 when they spell none.
int EscapedByte(std::string_view text, std::size_t position) {
  if (position + 2 >= text.size() || text[position] != '=') return -1;
  const int high = HexValue(text[position + 1]);
  const int low = HexValue(text[position + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  AppendBase64(text, bytes);
  return text;
}

void AppendBase64(std::string& text, std::string_view bytes) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  std::size_t i = 0;
  std::size_t out = text.size();
  text.resize(out + bytes.size() / 3 * 4);
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    text[out] = Alphabet[(group >> 18) & 0x3F];
    text[out + 1] = Alphabet[(group >> 12) & 0x3F];
    text[out + 2] = Alphabet[(group >> 6) & 0x3F];
    text[out + 3] = Alphabet[group & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    const std::uint32_t group = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
    text += Alphabet[(group >> 18) & 0x3F];
    text += Alphabet[(group >> 12) & 0x3F];
    text += left == 2 ? Alphabet[(group >> 6) & 0x3F] : '=';
    text += '=';
  }
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const int value = Values[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

bool IsBase64Text(std::string_view text) {
  std::size_t end = text.size();
  for (int padding = 0; padding < 2 && end > 0 && text[end - 1] == '='; ++padding) --end;
  for (std::size_t i = 0; i < end; ++i) {
    if (Values[static_cast<unsigned char>(text[i])] < 0) return false;
  }
  return true;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const bool soft = !line.empty() && line.back() == '=';
    if (soft) line.remove_suffix(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const int byte = EscapedByte(line, i);
      if (byte < 0) {
        bytes += line[i];
      } else {
        bytes += static_cast<char>(byte);
        i += 2;
      }
    }
    if (!soft && !lastLine) bytes += '\n';
    start = end + 1;
  }
  return bytes;
}

std::optional<std::string> DecodeQText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      bytes += ' ';
    } else if (text[i] != '=') {
      bytes += text[i];
    } else {
      const int byte = EscapedByte(text, i);
      if (byte < 0) return std::nullopt;
      bytes += static_cast<char>(byte);
      i += 2;
    }
  }
  return bytes;
}

}  // namespace drav
