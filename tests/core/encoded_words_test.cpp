// Tests of RFC 2047 encoded words: values encoded for a head in each served charset, split
// within the word length and between characters, stored values encoded straight from their
// bytes, and received values decoded back.
#include "core/encoded_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/charsets.h"

namespace drav {
namespace {

// The narrow literals of these tests are UTF-8, as the compiler reads the source.
TEST(EncodedWords, ValuesForAHead) {
  const struct {
    std::string value;
    Charset charset;
    WordEncoding encoding;
    HeaderPart part;
    std::string head;
  } cases[] = {
      {"plain ASCII  =?x?q?y?=", Charset::Koi8R, WordEncoding::B, HeaderPart::Phrase, "plain ASCII  =?x?q?y?="},
      {"Привет", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "=?koi8-r?B?8NLJ18XU?="},
      {"Re: Привет мир", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "Re: =?koi8-r?B?8NLJ18XUIM3J0g==?="},
      {"Re: Привет, мир! ok", Charset::Koi8R, WordEncoding::B, HeaderPart::Text,
       "Re: =?koi8-r?B?8NLJ18XULCDNydIh?= ok"},
      {"a Б c  Д", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "a =?koi8-r?B?4g==?= c  =?koi8-r?B?5A==?="},
      {"Тест tin", Charset::Utf8, WordEncoding::Q, HeaderPart::Text, "=?utf-8?Q?=D0=A2=D0=B5=D1=81=D1=82?= tin"},
      {"Тест x_y", Charset::Utf8, WordEncoding::Q, HeaderPart::Phrase, "=?utf-8?Q?=D0=A2=D0=B5=D1=81=D1=82_x=5Fy?="},
      {"Иван \"Ваня\" Петров", Charset::Win1251, WordEncoding::B, HeaderPart::Phrase,
       "=?windows-1251?B?yOLg7SAiwuDt/yIgz+Xy8O7i?="},
      {"«hi»", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "\"hi\""},
      {"«hi»", Charset::Utf8, WordEncoding::B, HeaderPart::Text, "=?utf-8?B?wqtoacK7?="},
      {"Тест =?x?q?y?=", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "=?koi8-r?B?9MXT1CA9P3g/cT95Pz0=?="},
      {"x =漢q", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "x =?koi8-r?B?PT9x?="},
      {"Б \r\n Д", Charset::Koi8R, WordEncoding::B, HeaderPart::Text, "=?koi8-r?B?4iANCiDk?="},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeHeaderValue(c.value, c.charset, c.encoding, c.part), c.head) << c.value;
}

std::vector<std::string> EncodedWordsOf(const std::string& head) {
  std::vector<std::string> words;
  for (std::size_t at = head.find("=?"); at != std::string::npos; at = head.find("=?", at)) {
    const std::size_t end = head.find(' ', at);
    words.push_back(head.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at += words.back().size();
  }
  return words;
}

// Long values in every charset and both encodings: ASCII on one line, no encoded word over
// 75 characters, every word whole characters on its own, and the value comes back.
TEST(EncodedWords, LongValuesSplitBetweenCharactersAndComeBack) {
  std::string cyrillic;
  for (int i = 0; i < 12; ++i) cyrillic += "Съешь же ещё этих мягких французских булок ";
  const std::string values[] = {
      cyrillic,
      "Re: " + cyrillic + "and ASCII words",
      "ЁёЖжЩщ😀漢字€—№" + std::string(90, 'x') + "ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
  };
  for (const std::string& value : values) {
    for (const Charset charset : {Charset::Koi8R, Charset::Win1251, Charset::Utf8}) {
      for (const WordEncoding encoding : {WordEncoding::B, WordEncoding::Q}) {
        for (const HeaderPart part : {HeaderPart::Text, HeaderPart::Phrase}) {
          const std::string head = EncodeHeaderValue(value, charset, encoding, part);
          EXPECT_TRUE(IsAscii(head));
          EXPECT_EQ(head.find_first_of("\r\n"), std::string::npos);
          for (const std::string& word : EncodedWordsOf(head)) {
            EXPECT_LE(word.size(), 75u) << word;
            const DecodedHeader alone = DecodeHeaderValue(word, Charset::Ascii);
            EXPECT_EQ(alone.text.find("\uFFFD"), std::string::npos) << word;
          }
          const DecodedHeader back = DecodeHeaderValue(head, Charset::Ascii);
          EXPECT_EQ(back.text, ToUtf8(FromUtf8(value, charset), charset)) << head;
          EXPECT_EQ(back.unknownCharset, "");
        }
      }
    }
  }
}

// Stored values straight from their bytes give what their UTF-8 form gives: every stored
// charset into every charset, over values of blanks, encoded-word marks and 8-bit bytes.
TEST(EncodedWords, StoredValuesEncodeAsTheirUnicodeForm) {
  constexpr Charset Every[] = {Charset::Ascii,  Charset::Cp866,     Charset::Koi8R, Charset::Win1251,
                               Charset::Latin1, Charset::Iso8859_5, Charset::Utf8};
  const std::string palette = std::string("ab Z=?_\t\r\n") + "\x80\x8D\x98\xA0\xAB\xB0\xC4\xD0\xD1\xE9\xF2\xFC\xFF";
  std::uint32_t seed = 7;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const std::size_t length = next() % (round < 200 ? 12 : 160);
    for (std::size_t i = 0; i < length; ++i) bytes += palette[next() % palette.size()];
    for (const Charset stored : Every) {
      for (const Charset charset : Every) {
        for (const WordEncoding encoding : {WordEncoding::B, WordEncoding::Q}) {
          for (const HeaderPart part : {HeaderPart::Text, HeaderPart::Phrase}) {
            ASSERT_EQ(EncodeStoredHeaderValue(bytes, stored, charset, encoding, part),
                      EncodeHeaderValue(ToUtf8(bytes, stored), charset, encoding, part))
                << static_cast<int>(stored) << " " << static_cast<int>(charset) << " " << bytes;
          }
        }
      }
    }
  }
}

TEST(EncodedWords, ReceivedValuesDecoded) {
  const struct {
    std::string value;
    std::string text;
    std::string unknownCharset;
    Charset raw = Charset::Ascii;
  } cases[] = {
      {"=?koi8-r?B?8NLJ18XU?=", "Привет", ""},
      {"=?KOI8-R?Q?=F4=C5=D3=D4?= tin koi8r new", "Тест tin koi8r new", ""},
      {"=?utf-8?q?a?= =?utf-8?q?b?=\r\n\t=?UTF-8?Q?c?=", "abc", ""},
      {"=?utf-8?q?a?==?utf-8?q?b?=", "ab", ""},
      {"=?utf-8?q?a?=  b c  =?utf-8?q?d?=  ", "a  b c  d  ", ""},
      {"=?utf-8?B?0A==?= =?utf-8?B?nw==?=", "П", ""},
      {"=?koi8-r?b?8A==?= =?windows-1251?b?zw==?= =?ibm866?b?jw==?= =?cp866?q?=8F?=", "ПППП", ""},
      {"=?iso-8859-5?q?=BF?= =?iso-8859-1?q?caf=E9_au_lait?= =?us-ascii?q?!?=", "Пcafé au lait!", ""},
      {"=?utf-8*ru?q?=D0=9F?=", "П", ""},
      {"Re:=?utf-8?q?=D0=9F?=", "Re:П", ""},
      {"\"=?utf-8?q?=D0=9F?=\" <a@b>", "\"П\" <a@b>", ""},
      {"\xF0\xD2 =?utf-8?q?=D0=9F?=", "Пр П", "", Charset::Koi8R},
      {"\xD0\x9F\xD1\x80 ok", "Пр ok", "", Charset::Utf8},
      {"=?utf-8?x?abc?= =?utf-8?q?=ZZ?= =?utf-8?b?#$?= =??q?a?= =?utf-8?q?a b?=",
       "=?utf-8?x?abc?= =?utf-8?q?=ZZ?= =?utf-8?b?#$?= =??q?a?= =?utf-8?q?a b?=", ""},
      {"=?utf-8?q?abc", "=?utf-8?q?abc", ""},
      {"=?*ru?q?abc?=", "=?*ru?q?abc?=", ""},
      {"=?utf-8?q?", "=?utf-8?q?", ""},
      {"=?", "=?", ""},
      {"x =?x-unknown?q?abc?= =?windows-1252?q?d?= =?utf-8?q?e?=",
       "x =?x-unknown?q?abc?= de", "x-unknown"},
      {"=?iso-8859-15?q?Gr=FC=DFe_=A4?= =?KOI8-U?B?p6Y=?=", "Grüße €їі", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const DecodedHeader decoded = DecodeHeaderValue(c.value, c.raw);
    EXPECT_EQ(decoded.text, c.text) << c.value;
    EXPECT_EQ(decoded.unknownCharset, c.unknownCharset) << c.value;
  }
}

}  // namespace
}  // namespace drav
