// Header values with RFC 2047 encoded words: Unicode values made into ASCII for an article
// head, and the values of a received head read back to Unicode.
#pragma once

#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/text_decoder.h"

namespace drav {

// The two encodings of an encoded word: "B" (base64) and "Q" (quoted-printable-like).
enum class WordEncoding { B, Q };

// Where a value stands in a head. Text (Subject, X-Comment-To, Organization) keeps its
// ASCII words plain beside the encoded ones; a phrase (the display name of From) is encoded
// whole once any of it needs encoding, so that no special character stands outside them.
enum class HeaderPart { Text, Phrase };

// A UTF-8 header value as it goes into a head in a charset. An ASCII value comes back
// unchanged. Otherwise each run of words that holds characters outside ASCII once written in
// the charset (or that reads as an encoded word) becomes encoded words: each at most 75
// characters long, split between characters, the words of a run parted by one blank, where
// a head line may be folded. Characters the charset lacks are written as FromUtf8 does.
std::string EncodeHeaderValue(std::string_view utf8, Charset charset, WordEncoding encoding,
                              HeaderPart part = HeaderPart::Text);
// The same of a value stored in a charset, as EncodeHeaderValue(ToUtf8(bytes, stored), ...)
// gives it; the bytes of a single-byte charset go through the pair's RecodingTable, without
// the way through UTF-8, since overview lines encode a subject and a name for every article.
std::string EncodeStoredHeaderValue(std::string_view bytes, Charset stored, Charset charset, WordEncoding encoding,
                                    HeaderPart part = HeaderPart::Text);

// A received header value read to UTF-8.
struct DecodedHeader {
  std::string text;
  // The first charset an encoded word names that no table serves; such a word stays as it
  // came. Empty when every charset was known.
  std::string unknownCharset;
};

// Decodes the encoded words of a header value, of any charset TextDecoder::ForMimeName knows.
// Blanks and line ends between two encoded words go; a run of encoded words in one charset
// is read as one text, so a character split between two of them comes out whole. What looks
// like an encoded word but is not well formed stays as text. The text between encoded words
// is read by the raw decoder, for 8-bit bytes that came without encoding.
DecodedHeader DecodeHeaderValue(std::string_view value, const TextDecoder& raw);

}  // namespace drav
