// Tests of the transfer codings: base64 both ways and its tolerant reading, quoted-printable
// bodies with soft breaks and stray "=", and the Q text of encoded words.
#include "core/transfer_codings.h"

#include <gtest/gtest.h>

#include <string>

namespace drav {
namespace {

TEST(TransferCodings, Base64BothWays) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\x10", 3), "AP8Q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    EXPECT_TRUE(IsBase64Text(c.text));
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    EXPECT_EQ(DecodeBase64(EncodeBase64(all.substr(0, length))), all.substr(0, length));
  }
}

TEST(TransferCodings, Base64ReadsWhatItCan) {
  const struct {
    std::string text, bytes;
    bool clean;
  } cases[] = {
      {"Zm9v\r\nYmFy", "foobar", false}, {"Zm 9v!", "foo", false}, {"Zm8", "fo", true},
      {"Zg", "f", true},                 {"Z", "", true},         {"Zm9v=YmFy", "foo", false},
      {"Z===", "", false},               {"====", "", false},     {"\xFF\x80", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
    EXPECT_EQ(IsBase64Text(c.text), c.clean) << c.text;
  }
}

TEST(TransferCodings, QuotedPrintableBodies) {
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"caf=E9 au lait\n", "caf\xE9 au lait\n"},
      {"soft=\nbreak\n", "softbreak\n"},
      {"soft=\r\nbreak=\r\n", "softbreak"},
      {"trailing \t \nnext", "trailing\nnext"},
      {"kept =20\n", "kept  \n"},
      {"=3D=3d=0D=0A\n", "==\r\n\n"},
      {"bad =ZZ =4 =\xFF" "x\n", "bad =ZZ =4 =\xFF" "x\n"},
      {"\n\n", "\n\n"},
      {"=", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.text), c.bytes) << c.text;
}

TEST(TransferCodings, QTextOfEncodedWords) {
  EXPECT_EQ(DecodeQText("a_b=20c=E9"), "a b c\xE9");
  EXPECT_EQ(DecodeQText(""), "");
  EXPECT_EQ(DecodeQText("=e9"), "\xE9");
  for (const char* bad : {"=E", "=", "=G0", "a=\xFF" "0"}) EXPECT_EQ(DecodeQText(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace drav
