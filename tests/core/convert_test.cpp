// Posted articles turned into FTN message text: names, subject, AREA line, kludges,
// the From line, tearline and origin line, as a table of article forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fido/PktProc.h"
#include "util/Settings.h"

namespace drav {
namespace {

const std::string Tear = "--- DRAV v0.4.1beta(squish)";
const std::string Origin =
    " * Origin: this message was posted by DRAV v0.4.1beta(squish) (2:5020/77)";
const std::string ReplyTo = "\x01REPLYTO: 2:5020/9999.98 UUCP";

struct ConvertCase {
  const char* name;
  LineList article;  // as received, the terminating "." included
  LineList expected;
  std::string toName;
  std::string fromName;
  std::string subject;
};

ConvertCase Case(const char* name, LineList article, LineList expected,
                 std::string toName = "All", std::string fromName = "Anon Sender",
                 std::string subject = "") {
  return {name, std::move(article), std::move(expected), std::move(toName),
          std::move(fromName), std::move(subject)};
}

class ConvertArticleTest : public ::testing::TestWithParam<ConvertCase> {
 protected:
  void SetUp() override { Settings.FidoAddress = "2:5020/77"; }
  void TearDown() override { Settings = SettingsRecord(); }
};

TEST_P(ConvertArticleTest, GivesTheMessage) {
  const ConvertCase& c = GetParam();
  NNServ slot;
  slot.Text = c.article;
  const FtnMessage message = ConvertArticle(slot);
  EXPECT_EQ(slot.Text, c.expected);
  EXPECT_EQ(message.ToName, c.toName);
  EXPECT_EQ(message.FromName, c.fromName);
  EXPECT_EQ(message.Subject, c.subject);
}

// 39 characters; one more is added to each name below.
const std::string Name39 = "Konstantin Konstantinopolsky-Vasilevich";

INSTANTIATE_TEST_SUITE_P(
    Articles, ConvertArticleTest,
    ::testing::Values(
        Case("Usual",
             {"Newsgroups: fido.test", "Subject: hi", "From: Olga <olga@example.org>", "",
              "hello", "."},
             {"AREA:fido.test", "\x01REPLYADDR: olga@example.org", ReplyTo,
              "From: Olga <olga@example.org>", "", "hello", "", Tear, Origin},
             "All", "Olga", "hi"),
        Case("FirstOfSeveralGroupsAndHeaderCase",
             {"NEWSGROUPS:\t fido.one, fido.two", "from: Olga <o@x.org>", "", "a", "", "."},
             {"AREA:fido.one", "\x01REPLYADDR: o@x.org", ReplyTo, "from: Olga <o@x.org>", "",
              "a", "", Tear, Origin},
             "All", "Olga"),
        Case("QuotedName",
             {"Newsgroups: g", "From: \"Ivan Petrov\" <ivan@x.org>", "", "b", "."},
             {"AREA:g", "\x01REPLYADDR: ivan@x.org", ReplyTo,
              "From: \"Ivan Petrov\" <ivan@x.org>", "", "b", "", Tear, Origin},
             "All", "Ivan Petrov"),
        Case("AddressWithNameInParentheses",
             {"Newsgroups: g", "From: ivan@x.org (Ivan)", "", "b", "."},
             {"AREA:g", "\x01REPLYADDR: ", ReplyTo, "From: ivan@x.org (Ivan)", "", "b", "",
              Tear, Origin},
             "All", "ivan@x.org (Ivan)"),
        Case("AddressOnly",
             {"Newsgroups: g", "From: <ivan@x.org>", "", "b", "."},
             {"AREA:g", "\x01REPLYADDR: ivan@x.org", ReplyTo, "From: <ivan@x.org>", "", "b", "",
              Tear, Origin},
             "All", ""),
        Case("FortyCharacterNames",
             {"Newsgroups: g", "From: " + Name39 + "x <k@x.org>", "Subject: " +
              std::string(80, 's'), "", "X-Comment-To: " + Name39 + "y", "b", "."},
             {"AREA:g", "\x01REPLYADDR: k@x.org", ReplyTo, "From: " + Name39 + "x <k@x.org>",
              "", "b", "", Tear, Origin},
             Name39.substr(0, 36), Name39.substr(0, 36), std::string(72, 's')),
        Case("MessageIdForms",
             {"Newsgroups: g", "Message-ID: <abcdefghijkl@dom.ain>", "Message-ID: <ab@dom.ain>",
              "Message-ID: <a@b>", "Message-ID: <noat>", "Message-ID:", "", "b", "."},
             {"AREA:g", "\x01REPLYADDR: ", ReplyTo, "\x01MSGID: dom.ain abcdefgh",
              "\x01MSGID: dom.ain ab@dom.a", "\x01MSGID: b a@b>", "\x01MSGID: <noat noat>",
              "\x01MSGID:  ", "", "", "b", "", Tear, Origin}),
        Case("KludgesAndDroppedHeaders",
             {"Path: a!b", "Newsgroups: g", "Date: Mon, 1 Jan 2024 00:00:00 +0000",
              "Reply-To: r@x.org", "References: <1@x> <2@x>", "Lines: 1",
              "Content-Type: text/plain;", "\tcharset=koi8-r", "To: someone", "   ", "", "b",
              "."},
             {"AREA:g", "\x01REPLYADDR: ", ReplyTo, "\x01RFC-Reply-To: r@x.org",
              "\x01REPLY: <1@x> <2@x>", "", "", "b", "", Tear, Origin}),
        Case("CommentToAfterTheEmptyLine",
             {"Newsgroups: g", "From: Olga <o@x>", "", "X-Comment-To: Ivan", "hello", "."},
             {"AREA:g", "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "hello", "",
              Tear, Origin},
             "Ivan", "Olga"),
        Case("CommentToAfterTheEmptyLineThenEmptyLine",
             {"Newsgroups: g", "From: Olga <o@x>", "", "X-Comment-To: Ivan", "", "hello", "."},
             {"AREA:g", "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "hello", "",
              Tear, Origin},
             "Ivan", "Olga"),
        Case("Organization",
             {"Newsgroups: g", "Organization:  Home BBS ", "", "b", "", "."},
             {"AREA:g", "\x01REPLYADDR: ", ReplyTo, "", "", "b", "", Tear,
              " * Origin: Home BBS (2:5020/77)"}),
        Case("FirstBodyLineEmpty",
             {"Newsgroups: g", "From: Olga <o@x>", "", "", "b", "."},
             {"AREA:g", "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", "b", "", Tear,
              Origin},
             "All", "Olga"),
        Case("NoEmptyLine",
             {"Newsgroups: g", "From: Olga <o@x>", "Subject: s", "."},
             {"AREA:g", "\x01REPLYADDR: o@x", ReplyTo, "From: Olga <o@x>", "", Tear, Origin},
             "All", "Olga", "s"),
        Case("AuthorsDotLineKept",
             {"Newsgroups: g", "", "..", ".", "."},
             {"AREA:g", "\x01REPLYADDR: ", ReplyTo, "", "", "..", ".", "", Tear, Origin})),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

}  // namespace
}  // namespace drav
