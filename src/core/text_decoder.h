// Received text to UTF-8 in the charset a MIME name gives: by our own tables where one
// serves the name, else through the C library's iconv(3) for any charset it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_page.h"

namespace drav {

class TextDecoder {
 public:
  // The decoder of one of our tables; a table serves wherever a decoder is asked for.
  TextDecoder(Charset table);
  // The decoder a MIME charset name gives, letter case aside: a table's, or iconv's for a
  // name of letters, digits and "-_.:+" up to 40 long that iconv reads; nullopt otherwise.
  static std::optional<TextDecoder> ForMimeName(std::string_view name);

  // The bytes as UTF-8; a byte or sequence the charset does not define reads as U+FFFD,
  // and the conversion starts afresh at every call.
  std::string ToUtf8(std::string_view bytes) const;
  // True when both decode alike: the same table, or iconv for the same name.
  bool SameAs(const TextDecoder& other) const;

 private:
  struct Iconv;
  Charset table_ = Charset::Utf8;
  std::shared_ptr<Iconv> iconv_;  // none for a table's decoder
  std::string iconvName_;         // in lower case
};

}  // namespace drav
