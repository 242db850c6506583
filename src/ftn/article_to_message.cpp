// A posted Internet article turned into FTN echomail: the header gives the names, subject,
// groups, MSGID, REPLY and kludges; the body is kept so that it can make no kludge of its own.
#include <cstddef>
#include <string>
#include <string_view>

#include "ftn/ftn_address.h"
#include "ftn/ftn_message.h"
#include "core/settings.h"
#include "core/text_fields.h"

namespace drav {

namespace {

bool StartsWithUpper(std::string_view text, std::string_view upperPrefix) {
  return text.size() >= upperPrefix.size() && UpperAscii(text.substr(0, upperPrefix.size())) == upperPrefix;
}

bool IsContinuation(const std::string& line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The value of a header line behind its name, trimmed of bytes 0 to 32.
std::string HeaderValue(const std::string& line, std::string_view prefix) {
  return TrimControls(std::string_view(line).substr(prefix.size()));
}

// The header fields the gate takes; the last header of a kind decides, except Newsgroups
// and Reply-To, which add up.
struct ArticleHeader {
  FtnMessage names;
  std::string senderAddress;
  std::string fromLine;
  std::string messageId;
  std::string references;
  bool addressed = false;  // an X-Comment-To named the recipient
  std::string organization;
  std::vector<std::string> replyToKludges;
  std::vector<std::string> newsgroups;
};

// What the From header gives: the name and the sender address.
void TakeFrom(std::string value, ArticleHeader& header) {
  header.senderAddress.clear();
  const std::size_t bracket = value.find('<');
  if (bracket != std::string::npos) {
    header.senderAddress = value.substr(bracket + 1);
    if (!header.senderAddress.empty() && header.senderAddress.back() == '>') {
      header.senderAddress.pop_back();
    }
    value = TrimControls(std::string_view(value).substr(0, bracket));
  }
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  header.names.FromName = CutToField(value, FtnNameLength);
}

// Every group a Newsgroups value names, each once (groups compare without letter case).
void TakeNewsgroups(const std::string& value, std::vector<std::string>& groups) {
  const CharSet separators(" ,\t");
  for (int n = 1;; ++n) {
    const std::string group = ExtractField(n, value, separators);
    if (group.empty()) return;
    bool named = false;
    for (const std::string& known : groups) named = named || UpperAscii(known) == UpperAscii(group);
    if (!named) groups.push_back(group);
  }
}

// One header line, its continuation lines already joined to it.
void TakeHeaderLine(const std::string& line, ArticleHeader& header) {
  if (StartsWithUpper(line, "FROM:")) {
    TakeFrom(HeaderValue(line, "FROM:"), header);
    header.fromLine = line;
  } else if (StartsWithUpper(line, "REPLY-TO:")) {
    header.replyToKludges.push_back("\x01RFC-" + line);
  } else if (StartsWithUpper(line, "NEWSGROUPS:")) {
    TakeNewsgroups(HeaderValue(line, "NEWSGROUPS:"), header.newsgroups);
  } else if (StartsWithUpper(line, "SUBJECT:")) {
    header.names.Subject = CutToField(HeaderValue(line, "SUBJECT:"), FtnSubjectLength);
  } else if (StartsWithUpper(line, "X-COMMENT-TO:")) {
    header.names.ToName = CutToField(HeaderValue(line, "X-COMMENT-TO:"), FtnNameLength);
    header.addressed = true;
  } else if (StartsWithUpper(line, "REFERENCES:")) {
    header.references = HeaderValue(line, "REFERENCES:");
  } else if (StartsWithUpper(line, "MESSAGE-ID:")) {
    header.messageId = HeaderValue(line, "MESSAGE-ID:");
  } else if (StartsWithUpper(line, "ORGANIZATION:")) {
    header.organization = HeaderValue(line, "ORGANIZATION:");
  }
}

// The last Message-ID of a References value: the parent of the article.
std::string LastReference(const std::string& references) {
  const std::size_t open = references.rfind('<');
  if (open != std::string::npos) {
    const std::size_t close = references.find('>', open);
    if (close != std::string::npos) return references.substr(open, close - open + 1);
  }
  const std::size_t blank = references.find_last_of(" \t");
  return blank == std::string::npos ? references : references.substr(blank + 1);
}

// A body line as FTN text: a line that would begin with the kludge byte shows it as "@",
// and a line that would read as SEEN-BY gets a blank in front, so no tosser obeys either.
std::string BodyLine(const std::string& line) {
  if (!line.empty() && line.front() == '\x01') return "@" + line.substr(1);
  if (StartsWithUpper(line, "SEEN-BY:")) return " " + line;
  return line;
}

}  // namespace

std::string CutToField(std::string_view value, std::size_t width) {
  return std::string(value.substr(0, width - 1));
}

PostedArticle ConvertArticle(const std::vector<std::string>& article, const std::string& fidoAddress,
                             const std::string& newMsgId) {
  ArticleHeader header;
  std::size_t i = 0;
  std::size_t bodyStart = article.size();
  while (i < article.size()) {
    std::string line = article[i++];
    if (line.empty()) {
      bodyStart = i;
      // An X-Comment-To line right after the empty line still belongs to the header.
      if (i < article.size() && StartsWithUpper(article[i], "X-COMMENT-TO:")) {
        TakeHeaderLine(article[i], header);
        bodyStart = i + 1;
      }
      break;
    }
    while (i < article.size() && IsContinuation(article[i])) line += article[i++];
    TakeHeaderLine(line, header);
  }

  PostedArticle posted;
  posted.newsgroups = std::move(header.newsgroups);
  posted.parentMessageId = LastReference(header.references);
  posted.addressed = header.addressed;
  FtnMessage& message = posted.message;
  message.ToName = header.names.ToName;
  message.FromName = header.names.FromName;
  message.Subject = header.names.Subject;
  std::vector<std::string>& text = message.Text;

  const std::string msgId = MsgIdOf(header.messageId);
  text.push_back("\x01MSGID: " + (msgId.empty() ? newMsgId : msgId));
  const std::string reply = MsgIdOf(posted.parentMessageId);
  if (!reply.empty()) text.push_back("\x01REPLY: " + reply);
  text.push_back("\x01REPLYADDR: " + header.senderAddress);
  text.push_back(std::string("\x01REPLYTO: ") + UucpGateAddress + " UUCP");
  for (const std::string& kludge : header.replyToKludges) text.push_back(kludge);

  // The From line as received stands between the kludges and the body.
  text.push_back(header.fromLine);
  text.emplace_back();
  std::size_t bodyEnd = article.size();
  if (bodyEnd > bodyStart && article[bodyEnd - 1] == ".") --bodyEnd;
  if (bodyStart < bodyEnd && article[bodyStart].empty()) ++bodyStart;
  for (std::size_t line = bodyStart; line < bodyEnd; ++line) text.push_back(BodyLine(article[line]));

  const std::string origin = header.organization.empty()
                                 ? std::string("this message was posted by DRAV v") + VersionText
                                 : header.organization;
  if (!text.back().empty()) text.emplace_back();
  text.push_back(std::string("--- DRAV v") + VersionText);
  text.push_back(" * Origin: " + origin + " (" + fidoAddress + ")");
  return posted;
}

FtnMessage EchomailMessage(const FtnMessage& message, const std::string& areaTag) {
  FtnMessage echomail = message;
  echomail.Text.insert(echomail.Text.begin(), "AREA:" + areaTag);
  return echomail;
}

}  // namespace drav
