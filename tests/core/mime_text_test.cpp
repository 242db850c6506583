// Tests of reading a posted article's text: unfolding, Content-Type and transfer encoding,
// flowed lines, multipart bodies, and the posted forms (charset x transfer encoding x flowed).
#include "core/mime_text.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace drav {
namespace {

// The narrow literals of these tests are UTF-8, as the compiler reads the source.
TEST(MimeText, HeadUnfoldedAndFieldsFound) {
  const LineList lines = {" stray", "Subject: Привет", "  мир", "\tand more", "From: a", "content-type : text/html ",
                          "Content-Type-X: y", "Content-Type: text/plain", "  ; charset=koi8-r"};
  const LineList fields = RunToEnd(UnfoldHeader(lines));
  EXPECT_EQ(fields, (LineList{" stray", "Subject: Привет  мир\tand more", "From: a", "content-type : text/html ",
                              "Content-Type-X: y", "Content-Type: text/plain  ; charset=koi8-r"}));
  EXPECT_EQ(FieldValue(fields, "SUBJECT"), "Привет  мир\tand more");
  EXPECT_EQ(FieldValue(fields, "Content-Type"), "text/plain  ; charset=koi8-r");
  EXPECT_EQ(FieldValue(fields, "Content-Type-X"), "y");
  EXPECT_EQ(FieldValue(fields, "Organization"), std::nullopt);
  EXPECT_EQ(FieldValue(fields, "From: a"), std::nullopt);
}

TEST(MimeText, ContentTypesRead) {
  const struct {
    std::string value, type, subtype, charset;
    bool flowed, delsp;
    std::string boundary;
  } cases[] = {
      {"text/plain; charset=UTF-8; format=flowed; delsp=yes", "text", "plain", "utf-8", true, true, ""},
      {"Text/Plain; Charset=\"KOI8-R\"; Format=Flowed", "text", "plain", "koi8-r", true, false, ""},
      {"text/plain (a; comment) ; charset = windows-1251 (cp)", "text", "plain", "windows-1251", false, false, ""},
      {"multipart/mixed;\tboundary=\"----=_Part 1;\\\"x\"", "multipart", "mixed", "", false, false, "----=_Part 1;\"x"},
      {"multipart/alternative; boundary=abc", "multipart", "alternative", "", false, false, "abc"},
      {"text/plain; format=fixed; delsp=no; charset=", "text", "plain", "", false, false, ""},
      {"text/plain; charset=\"unterminated", "text", "plain", "unterminated", false, false, ""},
      {"", "text", "plain", "", false, false, ""},
      {"garbage; charset=koi8-r", "text", "plain", "koi8-r", false, false, ""},
      {"text/; (unclosed", "text", "plain", "", false, false, ""},
  };
  for (const auto& c : cases) {
    const ContentType type = ParseContentType(c.value);
    EXPECT_EQ(type.type, c.type) << c.value;
    EXPECT_EQ(type.subtype, c.subtype) << c.value;
    EXPECT_EQ(type.charset, c.charset) << c.value;
    EXPECT_EQ(type.flowed, c.flowed) << c.value;
    EXPECT_EQ(type.delsp, c.delsp) << c.value;
    EXPECT_EQ(type.boundary, c.boundary) << c.value;
  }
  EXPECT_EQ(ParseTransferEncoding("Quoted-Printable"), TransferEncoding::QuotedPrintable);
  EXPECT_EQ(ParseTransferEncoding(" BASE64 "), TransferEncoding::Base64);
  for (const char* asIs : {"7bit", "8bit", "binary", "x-uuencode", ""}) {
    EXPECT_EQ(ParseTransferEncoding(asIs), TransferEncoding::AsIs) << asIs;
  }
}

TEST(MimeText, BodiesDecodedBackIntoLines) {
  EXPECT_EQ(RunToEnd(DecodeBody(LineList{"=D0=9F=D1=80=D0=B8 =", "world", "", "last=0D=0Aline", "end="},
                                TransferEncoding::QuotedPrintable)),
            (LineList{"При world", "", "last", "line", "end"}));
  EXPECT_EQ(RunToEnd(DecodeBody(LineList{"0J/RgNC40LLQtdGC", "DQpvaw==", ""}, TransferEncoding::Base64)),
            (LineList{"Привет", "ok"}));
  EXPECT_EQ(RunToEnd(DecodeBody(LineList{"YQ1iDQ0KYw=="}, TransferEncoding::Base64)), (LineList{"a", "b", "", "c"}));
  EXPECT_EQ(RunToEnd(DecodeBody(LineList{"!!!", "***"}, TransferEncoding::Base64)), LineList{});
  const LineList asIs = {"=D0 stays", "", "  "};
  EXPECT_EQ(RunToEnd(DecodeBody(asIs, TransferEncoding::AsIs)), asIs);
}

TEST(MimeText, FlowedLinesJoined) {
  const struct {
    LineList lines;
    bool delsp;
    LineList joined;
  } cases[] = {
      {{"Hello ", "world", "", " From me", " >not quoted", ">> quoted ", ">>more", "> one"}, false,
       {"Hello world", "", "From me", ">not quoted", ">> quoted more", "> one"}},
      {{"Hello ", "wor ", "ld"}, false, {"Hello wor ld"}},
      {{"Hello ", "wor ", "ld"}, true, {"Helloworld"}},
      {{"> a ", "b"}, false, {"> a ", "b"}},
      {{"text ", "-- ", "me"}, false, {"text ", "-- ", "me"}},
      {{"end "}, false, {"end "}},
      {{">", "> ", ">>"}, false, {">", ">", ">>"}},
      {{}, false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunToEnd(JoinFlowedLines(c.lines, c.delsp)), c.joined) << c.lines.size();
}

LineList Lines(std::span<const std::string> lines) { return LineList(lines.begin(), lines.end()); }

const LineList NestedBody = {
    "This is a multi-part message in MIME format.",
    "--outer",
    "Content-Type: multipart/alternative;",
    " boundary=\"inner\"",
    "",
    "--inner",
    "Content-Type: text/plain; charset=utf-8; format=flowed",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82=20",
    "=D0=BC=D0=B8=D1=80",
    "--inner",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>Привет мир</p>",
    "--inner--",
    "--outer",
    "Content-Type: application/octet-stream",
    "Content-Transfer-Encoding: base64",
    "",
    "AP8Q",
    "--outer--",
    "epilogue",
};

TEST(MimeText, FirstTextPartOfMultipartBodies) {
  const TextPart nested = RunToEnd(FirstTextPart(NestedBody, "outer"));
  ASSERT_TRUE(nested.part);
  EXPECT_EQ(Lines(nested.part->body), (LineList{"=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82=20", "=D0=BC=D0=B8=D1=80"}));
  EXPECT_EQ(FieldValue(nested.part->fields, "Content-Transfer-Encoding"), "quoted-printable");
  EXPECT_TRUE(nested.othersLeftOut);

  const LineList aloneBody = {"--b ", "", "text", "--b--"};
  const TextPart alone = RunToEnd(FirstTextPart(aloneBody, "b"));
  ASSERT_TRUE(alone.part);
  EXPECT_EQ(Lines(alone.part->body), LineList{"text"});
  EXPECT_FALSE(alone.othersLeftOut);

  const LineList unclosedBody = {"--b", "Content-Type: image/png", "", "x", "--bb", "--b", "", "last"};
  const TextPart unclosed = RunToEnd(FirstTextPart(unclosedBody, "b"));
  ASSERT_TRUE(unclosed.part);
  EXPECT_EQ(Lines(unclosed.part->body), LineList{"last"});
  EXPECT_TRUE(unclosed.othersLeftOut);

  EXPECT_FALSE(RunToEnd(FirstTextPart(LineList{"--bb", "", "x"}, "b")).part);
  EXPECT_FALSE(RunToEnd(FirstTextPart(NestedBody, "")).part);
}

TEST(MimeText, MultipartNestedTooDeepIsLeftOut) {
  LineList body;
  for (int level = 0; level < 20; ++level) {
    body.push_back("--b" + std::to_string(level));
    body.push_back("Content-Type: multipart/mixed; boundary=b" + std::to_string(level + 1));
    body.push_back("");
  }
  body.insert(body.end(), {"--b20", "", "deep text"});
  const TextPart found = RunToEnd(FirstTextPart(body, "b0"));
  EXPECT_FALSE(found.part);
  EXPECT_TRUE(found.othersLeftOut);
}

// The posted forms: charset x transfer encoding x flowed, single part and multipart.
TEST(MimeText, PostedTextsInEveryForm) {
  const struct {
    LineList fields;
    LineList body;
    LineList lines;
    bool leftOut;
    std::string unknown;
  } cases[] = {
      {{"Subject: x"}, {"\xF0\xD2\xC9\xD7\xC5\xD4", "", "ok"}, {"Привет", "", "ok"}, false, ""},
      {{"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit"}, {"Привет ", "ok"},
       {"Привет ", "ok"}, false, ""},
      {{"Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: quoted-printable"},
       {"=F0=D2=C9=D7=C5=D4 =", "=CD=C9=D2"}, {"Привет мир"}, false, ""},
      {{"Content-Type: text/plain; charset=windows-1251", "Content-Transfer-Encoding: base64"},
       {"z/Do4uXyLCDs6PANCg=="}, {"Привет, мир"}, false, ""},
      {{"Content-Type: text/plain; charset=ibm866"}, {"\x8F\xE0\xA8\xA2\xA5\xE2"}, {"Привет"}, false, ""},
      {{"Content-Type: text/plain; charset=cp866"}, {"\x8D"}, {"Н"}, false, ""},
      {{"Content-Type: text/plain; charset=iso-8859-5"}, {"\xBF\xE0\xD8"}, {"При"}, false, ""},
      {{"Content-Type: text/plain; charset=iso-8859-1"}, {"caf\xE9"}, {"café"}, false, ""},
      {{"Content-Type: text/plain; charset=us-ascii"}, {"plain", "\xE9"}, {"plain", "\uFFFD"}, false, ""},
      {{"Content-Type: text/plain; charset=utf-8; format=flowed; delsp=yes",
        "Content-Transfer-Encoding: quoted-printable"},
       {"=D0=9F=D1=80=D0=B8=20", "=D0=B2=D0=B5=D1=82=20=20", "ok", "> quoted=20=20", "> on"}, {"Привет ok", "> quoted on"}, false, ""},
      {{"Content-Type: text/plain; charset=utf-8; format=flowed"}, {" From here ", "on"}, {"From here on"}, false, ""},
      {{"Content-Type: text/plain; charset=windows-1252"}, {"caf\xE9 \x80"}, {"café €"}, false, ""},
      {{"Content-Type: text/plain; charset=x-unknown"}, {"x"}, {}, false, "x-unknown"},
      {{"Content-Type: multipart/mixed; boundary=outer"}, NestedBody, {"Привет мир"}, true, ""},
      {{"Content-Type: multipart/mixed; boundary=b"}, {"--b", "Content-Type: text/plain; charset=x-mac", "", "t", "--b--"},
       {}, false, "x-mac"},
      {{"Content-Type: multipart/alternative; boundary=b"}, {"--b", "Content-Type: text/html", "", "<p>", "--b--"}, {},
       true, ""},
      {{"Content-Type: multipart/mixed"}, {"--b", "", "text"}, {}, true, ""},
      {{"Content-Type: application/octet-stream"}, {"AP8Q"}, {}, true, ""},
  };
  for (const auto& c : cases) {
    const PostedText posted = RunToEnd(ReadPostedText(c.fields, c.body, Charset::Koi8R));
    EXPECT_EQ(posted.lines, c.lines) << c.fields.front();
    EXPECT_EQ(posted.partsLeftOut, c.leftOut) << c.fields.front();
    EXPECT_EQ(posted.unknownCharset, c.unknown) << c.fields.front();
  }
}

}  // namespace
}  // namespace drav
