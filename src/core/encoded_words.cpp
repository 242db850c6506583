// RFC 2047 encoded words: runs of non-ASCII words of a header value written as "=?charset?B?"
// or "?Q?" words, and every encoded word of a received value read back to UTF-8.
#include "core/encoded_words.h"

#include <array>
#include <optional>
#include <utility>

#include "core/charsets.h"
#include "core/text_fields.h"
#include "core/transfer_codings.h"

namespace drav {

namespace {

constexpr std::size_t MaxWordLength = 75;

constexpr std::array<bool, 256> Whitespace = [] {
  std::array<bool, 256> whitespace{};
  for (const unsigned char c : {' ', '\t', '\r', '\n'}) whitespace[c] = true;
  return whitespace;
}();

bool IsWhitespace(char c) { return Whitespace[static_cast<unsigned char>(c)]; }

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

// The characters of a UTF-8 value, each as the charset writes it.
struct Utf8Characters {
  Charset charset;
  CharacterBytes Next(std::string_view text, std::size_t& i) const {
    const Utf8Character character = ReadUtf8(text, i);
    i += character.length;
    return CharacterBytesIn(charset, character.code);
  }
};

// The bytes of a value stored in a single-byte charset, each as the pair's table writes it.
struct StoredBytes {
  const RecodingTable& table;
  const CharacterBytes& Next(std::string_view text, std::size_t& i) const {
    return table.bytes[static_cast<unsigned char>(text[i++])];
  }
};

// What one encoding of a value shares: the word encoding and the words' prefix
// ("=?koi8-r?B?").
struct WordWriter {
  WordEncoding encoding;
  std::string prefix;
};

// The most bytes one encoded word carries: what fits the room of the shortest prefix.
constexpr std::size_t MaxWordBytes = MaxWordLength;

// Appends a run of text as encoded words, filled character by character up to the longest
// word, the words parted by one blank.
template <typename Characters>
void AppendRun(std::string& result, std::string_view text, const Characters& characters, const WordWriter& writer) {
  const std::size_t room = MaxWordLength - writer.prefix.size() - 2;
  const bool base64 = writer.encoding == WordEncoding::B;
  const std::size_t base64Bytes = room / 4 * 3;  // the most bytes whose base64 fits the room
  // A word's bytes never pass its room (in base64 and in Q each byte takes a character or
  // more), so a buffer of the longest word holds them.
  char bytes[MaxWordBytes];
  std::size_t size = 0;
  std::size_t qLength = 0;
  bool first = true;
  const auto flush = [&] {
    if (size == 0) return;
    if (!first) result += ' ';
    first = false;
    result += writer.prefix;
    if (base64) {
      AppendBase64(result, std::string_view(bytes, size));
    } else {
      AppendQ(result, std::string_view(bytes, size));
    }
    result += "?=";
    size = 0;
    qLength = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto& unit = characters.Next(text, i);
    std::size_t unitQLength = 0;
    if (!base64) {
      for (std::size_t k = 0; k < unit.size; ++k) unitQLength += QLength(static_cast<unsigned char>(unit.bytes[k]));
    }
    if (base64 ? size + unit.size > base64Bytes : qLength + unitQLength > room) flush();
    for (std::size_t k = 0; k < unit.size; ++k) bytes[size++] = unit.bytes[k];
    qLength += unitQLength;
  }
  flush();
}

struct Token {
  std::string_view text;
  bool blank;
  bool encode;  // a word that must go into encoded words
};

// The word or the whitespace at position i of a value, as a decoder will see them. A word is
// encoded when it is not ASCII in the charset, or when it would read as an encoded word.
template <typename Characters>
Token TokenAt(std::string_view text, std::size_t i, const Characters& characters) {
  std::size_t end = i;
  if (IsWhitespace(text[i])) {
    while (end < text.size() && IsWhitespace(text[end])) ++end;
    return Token{text.substr(i, end - i), true, false};
  }
  // Whitespace is ASCII, so it never stands inside the bytes of a character; every charset
  // writes ASCII as it is. The word is looked into until it is known to be encoded.
  bool encode = false;
  char before = '\0';
  while (!encode && end < text.size() && !IsWhitespace(text[end])) {
    if (static_cast<unsigned char>(text[end]) < 0x80) {
      encode = before == '=' && text[end] == '?';
      before = text[end++];
      continue;
    }
    const auto& unit = characters.Next(text, end);
    for (std::size_t b = 0; b < unit.size; ++b) {
      encode = encode || static_cast<unsigned char>(unit.bytes[b]) >= 0x80 || (before == '=' && unit.bytes[b] == '?');
      before = unit.bytes[b];
    }
  }
  while (end < text.size() && !IsWhitespace(text[end])) ++end;
  return Token{text.substr(i, end - i), false, encode};
}

// Appends text as the charset writes it, character by character; ASCII at once.
template <typename Characters>
void AppendWritten(std::string& result, std::string_view text, const Characters& characters) {
  if (IsAscii(text)) {
    result += text;
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto& unit = characters.Next(text, i);
    result.append(unit.bytes, unit.size);
  }
}

// A value with characters outside ASCII, its characters read by characters, as a head
// carries it in the charset.
template <typename Characters>
std::string EncodeValue(std::string_view text, const Characters& characters, Charset charset, WordEncoding encoding,
                        HeaderPart part) {
  WordWriter writer{encoding, "=?"};
  writer.prefix += MimeNameOf(charset);
  writer.prefix += encoding == WordEncoding::B ? "?B?" : "?Q?";
  std::string result;
  result.reserve(2 * text.size() + 2 * writer.prefix.size());
  if (part == HeaderPart::Phrase) {
    bool anyEncoded = false;
    for (std::size_t i = 0; i < text.size() && !anyEncoded;) {
      const Token token = TokenAt(text, i, characters);
      anyEncoded = token.encode;
      i += token.text.size();
    }
    if (anyEncoded) {
      AppendRun(result, text, characters, writer);
      return result;
    }
  }
  // Each token is read once: the ones a run looks ahead to wait as pending for the loop.
  Token pending[2];
  std::size_t pendingCount = 0;
  std::size_t i = 0;
  const auto take = [&] {
    if (pendingCount == 0) return TokenAt(text, i, characters);
    const Token token = pending[0];
    pending[0] = pending[1];
    --pendingCount;
    return token;
  };
  while (i < text.size()) {
    const Token token = take();
    std::size_t end = i + token.text.size();
    if (!token.encode) {
      AppendWritten(result, token.text, characters);
      i = end;
      continue;
    }
    // The run goes on over blanks to every further word that must be encoded.
    while (end < text.size()) {
      const Token blank = TokenAt(text, end, characters);
      if (end + blank.text.size() >= text.size()) {
        pending[pendingCount++] = blank;
        break;
      }
      const Token next = TokenAt(text, end + blank.text.size(), characters);
      if (!next.encode) {
        pending[pendingCount++] = blank;
        pending[pendingCount++] = next;
        break;
      }
      end += blank.text.size() + next.text.size();
    }
    AppendRun(result, text.substr(i, end - i), characters, writer);
    i = end;
  }
  return result;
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
  return EncodeValue(utf8, Utf8Characters{charset}, charset, encoding, part);
}

std::string EncodeStoredHeaderValue(std::string_view bytes, Charset stored, Charset charset, WordEncoding encoding,
                                    HeaderPart part) {
  if (IsAscii(bytes)) return std::string(bytes);
  if (stored == Charset::Utf8) return EncodeValue(bytes, Utf8Characters{charset}, charset, encoding, part);
  return EncodeValue(bytes, StoredBytes{RecodingTableOf(stored, charset)}, charset, encoding, part);
}

DecodedHeader DecodeHeaderValue(std::string_view value, const TextDecoder& raw) {
  DecodedHeader decoded;
  std::string& text = decoded.text;
  std::string_view pendingSpace;  // whitespace after an encoded word, dropped before another
  bool afterWord = false;
  std::optional<TextDecoder> runDecoder;
  std::string runBytes;
  // The decoder of the last charset name read: encoded words mostly come in runs of one.
  std::string lastName;
  std::optional<TextDecoder> lastDecoder;
  const auto flushRun = [&] {
    if (runDecoder) text += runDecoder->ToUtf8(runBytes);
    runDecoder.reset();
    runBytes.clear();
  };
  const auto appendRaw = [&](std::string_view bytes) {
    flushRun();
    text += raw.ToUtf8(pendingSpace);
    pendingSpace = {};
    text += raw.ToUtf8(bytes);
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
      if (lastName.empty() || !SameIgnoringCase(lastName, word->charsetName)) {
        lastName = word->charsetName;
        lastDecoder = TextDecoder::ForMimeName(word->charsetName);
      }
      if (!lastDecoder) {
        if (decoded.unknownCharset.empty()) decoded.unknownCharset = word->charsetName;
        appendRaw(value.substr(i, word->end - i));
      } else {
        pendingSpace = {};
        if (!runDecoder || !runDecoder->SameAs(*lastDecoder)) {
          flushRun();
          runDecoder = lastDecoder;
        }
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
  text += raw.ToUtf8(pendingSpace);
  return decoded;
}

}  // namespace drav
