// Posted articles turned into FTN message text: names, subject, AREA line, kludges,
// the From line, tearline and origin line, as a table of article forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/version.h"
#include "ftn/ftn_message.h"

namespace drav {
namespace {

const std::string Tear = std::string("--- DRAV v") + VersionText;
const std::string Origin = std::string(" * Origin: this message was posted by DRAV v") + VersionText + " (2:5020/77)";
const std::string ReplyTo = "\x01REPLYTO: 2:5020/77.98 UUCP";
const std::string Chrs = "\x01" "CHRS: CP866 2";
// The MSGID the gate gives an article without a usable Message-ID.
const std::string NewId = "2:5020/77 0000abcd";
const std::string NewIdKludge = "\x01MSGID: " + NewId;

struct ConvertCase {
  const char* name;
  std::vector<std::string> article;  // as received, the terminating "." included
  std::vector<std::string> expected;
  std::vector<std::string> newsgroups = {"g"};
  std::string toName = "All";
  std::string fromName = "Anon Sender";
  std::string subject = "";
};

class ConvertArticleTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertArticleTest, GivesTheMessage) {
  const ConvertCase& c = GetParam();
  const PostedArticle posted = RunToEnd(ConvertArticle(c.article, "2:5020/77", "2:5020/77.98", NewId, Charset::Koi8R));
  EXPECT_EQ(posted.message.Text, c.expected);
  EXPECT_EQ(posted.newsgroups, c.newsgroups);
  EXPECT_EQ(posted.message.ToName, c.toName);
  EXPECT_EQ(posted.message.FromName, c.fromName);
  EXPECT_EQ(posted.message.Subject, c.subject);
}

// 39 characters; one more is added to each name below.
const std::string Name39 = "Konstantin Konstantinopolsky-Vasilevich";

INSTANTIATE_TEST_SUITE_P(
    Articles, ConvertArticleTest,
    ::testing::Values(
        ConvertCase{"Usual",
                    {"Newsgroups: fido.test", "Subject: hi", "From: Olga <olga@example.org>", "",
                     "hello", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: olga@example.org", ReplyTo,
                     "From: Olga <olga@example.org>", "", "hello", "", Tear, Origin},
                    {"fido.test"}, "All", "Olga", "hi"},
        ConvertCase{"EveryGroupOnceAndHeaderCase",
                    {"NEWSGROUPS:\t fido.one, fido.two", "from: Olga <o@x.org>",
                     "Newsgroups: FIDO.ONE fido.three", "", "a", "", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: o@x.org", ReplyTo, "from: Olga <o@x.org>", "",
                     "a", "", Tear, Origin},
                    {"fido.one", "fido.two", "fido.three"}, "All", "Olga"},
        ConvertCase{"FoldedNewsgroups",
                    {"Newsgroups: fido.one,", " fido.two", "", "a", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "a", "", Tear, Origin},
                    {"fido.one", "fido.two"}},
        ConvertCase{"NoNewsgroups",
                    {"From: a <a@b>", "Subject: x", "X-Comment-To: Somebody", "",
                     "\x01INTL 1:234/5 2:5020/999", "hi", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: a@b", ReplyTo, "From: a <a@b>", "",
                     "@INTL 1:234/5 2:5020/999", "hi", "", Tear, Origin},
                    {}, "Somebody", "a", "x"},
        ConvertCase{"QuotedName",
                    {"Newsgroups: g", "From: \"Ivan Petrov\" <ivan@x.org>", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ivan@x.org", ReplyTo,
                     "From: \"Ivan Petrov\" <ivan@x.org>", "", "b", "", Tear, Origin},
                    {"g"}, "All", "Ivan Petrov"},
        ConvertCase{"AddressWithNameInParentheses",
                    {"Newsgroups: g", "From: ivan@x.org (Ivan)", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "From: ivan@x.org (Ivan)", "", "b",
                     "", Tear, Origin},
                    {"g"}, "All", "ivan@x.org (Ivan)"},
        ConvertCase{"AddressOnly",
                    {"Newsgroups: g", "From: <ivan@x.org>", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ivan@x.org", ReplyTo, "From: <ivan@x.org>", "",
                     "b", "", Tear, Origin},
                    {"g"}, "All", ""},
        // Names keep 35 bytes and the subject 71, so each field ends with its zero byte.
        ConvertCase{"LongNamesAndSubject",
                    {"Newsgroups: g", "From: " + Name39 + "x <k@x.org>",
                     "Subject: " + std::string(100, 's'), "", "X-Comment-To: " + Name39 + "y",
                     "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: k@x.org", ReplyTo,
                     "From: " + Name39 + "x <k@x.org>", "", "b", "", Tear, Origin},
                    {"g"}, Name39.substr(0, 35), Name39.substr(0, 35), std::string(71, 's')},
        ConvertCase{"MessageIdAndReferencesInFtnForm",
                    {"Newsgroups: g", "Message-ID: <1a2b3c4d@p0.f999.n5020.z2.fidonet.org>",
                     "References: <x@y>", "  <d682bc34@p46.f448.n5080.z2.fidonet.org>", "", "b",
                     "."},
                    {"\x01MSGID: 2:5020/999 1a2b3c4d", "\x01REPLY: 2:5080/448.46 d682bc34",
                     Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear, Origin}},
        ConvertCase{"InternetMessageIdTheLastOneDecides",
                    {"Newsgroups: g", "Message-ID: <first@example.org>",
                     "Message-ID: <20261222062543.24172924@vm>", "", "b", "."},
                    {"\x01MSGID: vm 0c4ba7d9", "\x01RFC-Message-ID: <20261222062543.24172924@vm>", Chrs,
                     "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear, Origin}},
        // A Message-ID of the forms the gate makes for stored messages names one of them: it
        // gets a MSGID of its own and is not kept.
        ConvertCase{"GateMadeMessageIdIsNotKept",
                    {"Newsgroups: g", "Message-ID: <0123456789abcdef@ru.test.nomsgid.fidonet.org>", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear, Origin}},
        ConvertCase{"UnusableMessageIdGetsANewOne",
                    {"Newsgroups: g", "Message-ID: <noat>", "References: junk", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear, Origin}},
        ConvertCase{"KludgesAndDroppedHeaders",
                    {"Path: a!b", "Newsgroups: g", "Date: Mon, 1 Jan 2024 00:00:00 +0000",
                     "Reply-To: r@x.org", "References: <1@x> <2@x>", "Lines: 1",
                     "Content-Type: text/plain;", "\tcharset=koi8-r", "To: someone", "   ", "",
                     "b", "."},
                    {NewIdKludge, "\x01REPLY: x aeccf125", Chrs, "\x01REPLYADDR: ", ReplyTo,
                     "\x01RFC-Reply-To: r@x.org", "", "", "b", "", Tear, Origin}},
        // Nothing in the body can make a kludge, a SEEN-BY or a PATH line.
        ConvertCase{"BodyMakesNoKludges",
                    {"Newsgroups: g", "", "\x01MSGID: 2:5020/1 12345678", "SEEN-BY: 5020/1 9999",
                     "seen-by: 1/1", "\x01PATH: 9/9", "\x01", "x\x01y", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "@MSGID: 2:5020/1 12345678",
                     " SEEN-BY: 5020/1 9999", " seen-by: 1/1", "@PATH: 9/9", "@", "x\x01y", "",
                     Tear, Origin}},
        ConvertCase{"CommentToAfterTheEmptyLine",
                    {"Newsgroups: g", "From: Olga <o@x>", "", "X-Comment-To: Ivan", "hello", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "hello",
                     "", Tear, Origin},
                    {"g"}, "Ivan", "Olga"},
        ConvertCase{"CommentToAfterTheEmptyLineThenEmptyLine",
                    {"Newsgroups: g", "From: Olga <o@x>", "", "X-Comment-To: Ivan", "", "hello",
                     "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "hello",
                     "", Tear, Origin},
                    {"g"}, "Ivan", "Olga"},
        ConvertCase{"Organization",
                    {"Newsgroups: g", "Organization:  Home BBS ", "", "b", "", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear,
                     " * Origin: Home BBS (2:5020/77)"}},
        ConvertCase{"FirstBodyLineEmpty",
                    {"Newsgroups: g", "From: Olga <o@x>", "", "", "b", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "b", "",
                     Tear, Origin},
                    {"g"}, "All", "Olga"},
        ConvertCase{"NoEmptyLine",
                    {"Newsgroups: g", "From: Olga <o@x>", "Subject: s", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", Tear,
                     Origin},
                    {"g"}, "All", "Olga", "s"},
        ConvertCase{"AuthorsDotLineKept",
                    {"Newsgroups: g", "", "..", ".", "."},
                    {NewIdKludge, Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "..", ".", "", Tear,
                     Origin}}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

}  // namespace
}  // namespace drav
