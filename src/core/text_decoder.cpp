// The decoders of received charsets: our tables first, then the C library's iconv(3),
// opened once per decoder and reset before each text.
#include "core/text_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "core/charsets.h"
#include "core/text_fields.h"

namespace drav {

namespace {

// A name handed to iconv only when it can be nothing but a charset name: no path, no
// "//" suffixes, nothing long.
bool IsPlainCharsetName(std::string_view name) {
  constexpr std::size_t longest = 40;
  if (name.empty() || name.size() > longest) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.' || c == ':' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

struct TextDecoder::Iconv {
  iconv_t handle;
  explicit Iconv(iconv_t opened) : handle(opened) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() { iconv_close(handle); }
};

TextDecoder::TextDecoder(Charset table) : table_(table) {}

std::optional<TextDecoder> TextDecoder::ForMimeName(std::string_view name) {
  if (const std::optional<Charset> table = CharsetOfMimeName(name)) return TextDecoder(*table);
  if (!IsPlainCharsetName(name)) return std::nullopt;
  const std::string lower = LowerAscii(name);
  const iconv_t handle = iconv_open("UTF-8", lower.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  TextDecoder decoder(Charset::Utf8);
  decoder.iconv_ = std::make_shared<Iconv>(handle);
  decoder.iconvName_ = lower;
  return decoder;
}

std::string TextDecoder::ToUtf8(std::string_view bytes) const {
  if (!iconv_) return drav::ToUtf8(bytes, table_);
  iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
  std::string text;
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outStart = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(iconv_->handle, &in, &inLeft, &outStart, &outLeft);
    text.append(out.data(), out.size() - outLeft);
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or cut-short sequence: one byte of it reads as U+FFFD, and on from there.
    text += ReplacementCharacter;
    ++in;
    --inLeft;
    iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
  }
  char* outStart = out.data();
  std::size_t outLeft = out.size();
  iconv(iconv_->handle, nullptr, nullptr, &outStart, &outLeft);
  text.append(out.data(), out.size() - outLeft);
  return text;
}

bool TextDecoder::SameAs(const TextDecoder& other) const {
  return iconv_ ? other.iconv_ && iconvName_ == other.iconvName_ : !other.iconv_ && table_ == other.table_;
}

}  // namespace drav
