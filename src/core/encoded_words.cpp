// RFC 2047 encoded words: runs of non-ASCII words of a header value written as "=?charset?B?"
// or "?Q?" words, and every encoded word of a received value read back to UTF-8.
#include "core/encoded_words.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/charsets.h"
#include "core/transfer_codings.h"

namespace drav {

namespace {

constexpr std::size_t MaxWordLength = 75;

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Q writes letters, digits and the few marks RFC 2047 allows even in a phrase as they are,
// the blank as "_", and every other byte as "=" and two hex digits.
std::size_t QLength(unsigned char c) {
  if (c == ' ' || IsAsciiAlnum(c) || std::string_view("!*+-/").find(static_cast<char>(c)) != std::string_view::npos) {
    return 1;
  }
  return 3;
}

void AppendQ(std::string& out, std::string_view bytes) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      out += '_';
    } else if (QLength(b) == 1) {
      out += c;
    } else {
      out += '=';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
}

// A run of text as encoded words, filled character by character up to the longest word.
std::string EncodeRun(std::string_view utf8, Charset charset, WordEncoding encoding) {
  const std::string prefix =
      "=?" + std::string(MimeNameOf(charset)) + (encoding == WordEncoding::B ? "?B?" : "?Q?");
  const std::size_t room = MaxWordLength - prefix.size() - 2;
  std::string result;
  std::string bytes;
  std::size_t qLength = 0;
  const auto flush = [&] {
    if (bytes.empty()) return;
    if (!result.empty()) result += ' ';
    result += prefix;
    if (encoding == WordEncoding::B) {
      result += EncodeBase64(bytes);
    } else {
      AppendQ(result, bytes);
    }
    result += "?=";
    bytes.clear();
    qLength = 0;
  };
  std::string unit;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Character character = ReadUtf8(utf8, i);
    i += character.length;
    unit.clear();
    AppendInCharset(unit, character.code, charset);
    std::size_t unitQLength = 0;
    for (const char c : unit) unitQLength += QLength(static_cast<unsigned char>(c));
    const std::size_t length = encoding == WordEncoding::B ? (bytes.size() + unit.size() + 2) / 3 * 4 : qLength + unitQLength;
    if (length > room) flush();
    bytes += unit;
    qLength += unitQLength;
  }
  flush();
  return result;
}

struct Token {
  std::string_view text;
  bool blank;
  bool encode;  // a word that must go into encoded words
};

// The words of a value and the whitespace between them, as a decoder will see them. A word
// is encoded when it is not ASCII in the charset, or when it would read as an encoded word.
std::vector<Token> TokensOf(std::string_view utf8, Charset charset) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < utf8.size();) {
    const bool blank = IsWhitespace(utf8[i]);
    std::size_t end = i;
    while (end < utf8.size() && IsWhitespace(utf8[end]) == blank) ++end;
    const std::string_view text = utf8.substr(i, end - i);
    const std::string written = FromUtf8(text, charset);
    const bool encode = !blank && (!IsAscii(written) || written.find("=?") != std::string::npos);
    tokens.push_back({text, blank, encode});
    i = end;
  }
  return tokens;
}

// One encoded word found in a value: where it ends, its charset name and its bytes.
struct EncodedWord {
  std::size_t end;
  std::string charsetName;
  std::string bytes;
};

std::optional<EncodedWord> ReadEncodedWord(std::string_view value, std::size_t start) {
  if (value.compare(start, 2, "=?") != 0) return std::nullopt;
  const std::size_t charsetEnd = value.find('?', start + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd == start + 2 || charsetEnd + 2 >= value.size() ||
      value[charsetEnd + 2] != '?') {
    return std::nullopt;
  }
  const std::size_t textStart = charsetEnd + 3;
  const std::size_t textEnd = value.find('?', textStart);
  if (textEnd == std::string_view::npos || textEnd + 1 >= value.size() || value[textEnd + 1] != '=') {
    return std::nullopt;
  }
  std::string_view charsetName = value.substr(start + 2, charsetEnd - start - 2);
  const std::string_view text = value.substr(textStart, textEnd - textStart);
  for (const char c : value.substr(start, textEnd - start)) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
  }
  charsetName = charsetName.substr(0, charsetName.find('*'));  // RFC 2231 adds "*language"
  if (charsetName.empty()) return std::nullopt;
  EncodedWord word{textEnd + 2, std::string(charsetName), {}};
  const char kind = static_cast<char>(value[charsetEnd + 1] | 0x20);
  if (kind == 'b') {
    if (!IsBase64Text(text)) return std::nullopt;
    word.bytes = DecodeBase64(text);
  } else if (kind == 'q') {
    std::optional<std::string> bytes = DecodeQText(text);
    if (!bytes) return std::nullopt;
    word.bytes = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  return word;
}

}  // namespace

std::string EncodeHeaderValue(std::string_view utf8, Charset charset, WordEncoding encoding, HeaderPart part) {
  if (IsAscii(utf8)) return std::string(utf8);
  const std::vector<Token> tokens = TokensOf(utf8, charset);
  bool anyEncoded = false;
  for (const Token& token : tokens) anyEncoded = anyEncoded || token.encode;
  if (part == HeaderPart::Phrase && anyEncoded) return EncodeRun(utf8, charset, encoding);
  std::string result;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].encode) {
      result += FromUtf8(tokens[i].text, charset);
      continue;
    }
    // The run goes on over blanks to every further word that must be encoded.
    std::size_t last = i;
    while (last + 2 < tokens.size() && tokens[last + 1].blank && tokens[last + 2].encode) last += 2;
    const char* const begin = tokens[i].text.data();
    const char* const end = tokens[last].text.data() + tokens[last].text.size();
    result += EncodeRun(std::string_view(begin, static_cast<std::size_t>(end - begin)), charset, encoding);
    i = last;
  }
  return result;
}

DecodedHeader DecodeHeaderValue(std::string_view value, Charset rawCharset) {
  DecodedHeader decoded;
  std::string& text = decoded.text;
  std::string_view pendingSpace;  // whitespace after an encoded word, dropped before another
  bool afterWord = false;
  std::optional<Charset> runCharset;
  std::string runBytes;
  const auto flushRun = [&] {
    if (runCharset) text += ToUtf8(runBytes, *runCharset);
    runCharset.reset();
    runBytes.clear();
  };
  const auto appendRaw = [&](std::string_view raw) {
    flushRun();
    text += ToUtf8(pendingSpace, rawCharset);
    pendingSpace = {};
    text += ToUtf8(raw, rawCharset);
    afterWord = false;
  };
  std::size_t i = 0;
  while (i < value.size()) {
    if (IsWhitespace(value[i])) {
      std::size_t end = i;
      while (end < value.size() && IsWhitespace(value[end])) ++end;
      if (afterWord) {
        pendingSpace = value.substr(i, end - i);
      } else {
        appendRaw(value.substr(i, end - i));
      }
      i = end;
      continue;
    }
    if (const std::optional<EncodedWord> word = ReadEncodedWord(value, i)) {
      const std::optional<Charset> charset = CharsetOfMimeName(word->charsetName);
      if (!charset) {
        if (decoded.unknownCharset.empty()) decoded.unknownCharset = word->charsetName;
        appendRaw(value.substr(i, word->end - i));
      } else {
        pendingSpace = {};
        if (runCharset != charset) flushRun();
        runCharset = charset;
        runBytes += word->bytes;
        afterWord = true;
      }
      i = word->end;
      continue;
    }
    // Plain text up to the next whitespace or the next possible encoded word.
    std::size_t end = i + 1;
    while (end < value.size() && !IsWhitespace(value[end]) && value.compare(end, 2, "=?") != 0) ++end;
    appendRaw(value.substr(i, end - i));
    i = end;
  }
  flushRun();
  text += ToUtf8(pendingSpace, rawCharset);
  return decoded;
}

}  // namespace drav
