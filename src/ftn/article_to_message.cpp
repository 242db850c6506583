// A posted Internet article turned into FTN echomail: the head, unfolded and its encoded words
// read, gives the names, subject, groups, MSGID, REPLY and kludges; the body, read as its MIME
// head says, is kept in CP866 so that it can make no kludge of its own.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/charsets.h"
#include "core/encoded_words.h"
#include "core/mime_text.h"
#include "core/settings.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "ftn/ftn_message.h"

namespace drav {

namespace {

bool StartsWithUpper(std::string_view text, std::string_view upperPrefix) {
  return text.size() >= upperPrefix.size() && UpperAscii(text.substr(0, upperPrefix.size())) == upperPrefix;
}

// The value of a header line behind its name, trimmed of bytes 0 to 32.
std::string HeaderValue(const std::string& line, std::string_view prefix) {
  return TrimControls(std::string_view(line).substr(prefix.size()));
}

// The header fields the gate takes; the last header of a kind decides, except Newsgroups
// and Reply-To, which add up. Names, subject, From line, Reply-To and origin text are CP866.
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
  std::string unknownCharset;  // the first charset an encoded word named that no table serves
};

// A header text as FTN stores it: its encoded words read, 8-bit bytes outside them read in
// rawCharset, then in CP866, with control characters an encoded word may hide as blanks.
std::string FtnHeaderText(std::string_view value, Charset rawCharset, ArticleHeader& header) {
  DecodedHeader decoded = DecodeHeaderValue(value, rawCharset);
  if (header.unknownCharset.empty()) header.unknownCharset = std::move(decoded.unknownCharset);
  std::string text = ToFtnText(decoded.text);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return text;
}

// What the From header gives: the name and the sender address.
void TakeFrom(std::string value, Charset rawCharset, ArticleHeader& header) {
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
  header.names.FromName = CutToField(FtnHeaderText(value, rawCharset, header), FtnNameLength);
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

// One header field, unfolded; 8-bit bytes outside encoded words read in rawCharset.
void TakeHeaderLine(const std::string& line, Charset rawCharset, ArticleHeader& header) {
  if (StartsWithUpper(line, "FROM:")) {
    const std::string value = HeaderValue(line, "FROM:");
    TakeFrom(value, rawCharset, header);
    header.fromLine = line.substr(0, 5) + " " + FtnHeaderText(value, rawCharset, header);
  } else if (StartsWithUpper(line, "REPLY-TO:")) {
    header.replyToKludges.push_back("\x01RFC-" + line.substr(0, 9) + " " +
                                    FtnHeaderText(HeaderValue(line, "REPLY-TO:"), rawCharset, header));
  } else if (StartsWithUpper(line, "NEWSGROUPS:")) {
    TakeNewsgroups(HeaderValue(line, "NEWSGROUPS:"), header.newsgroups);
  } else if (StartsWithUpper(line, "SUBJECT:")) {
    header.names.Subject = CutToField(FtnHeaderText(HeaderValue(line, "SUBJECT:"), rawCharset, header), FtnSubjectLength);
  } else if (StartsWithUpper(line, "X-COMMENT-TO:")) {
    header.names.ToName =
        CutToField(FtnHeaderText(HeaderValue(line, "X-COMMENT-TO:"), rawCharset, header), FtnNameLength);
    header.addressed = true;
  } else if (StartsWithUpper(line, "REFERENCES:")) {
    header.references = HeaderValue(line, "REFERENCES:");
  } else if (StartsWithUpper(line, "MESSAGE-ID:")) {
    header.messageId = HeaderValue(line, "MESSAGE-ID:");
  } else if (StartsWithUpper(line, "ORGANIZATION:")) {
    header.organization = FtnHeaderText(HeaderValue(line, "ORGANIZATION:"), rawCharset, header);
  }
}

// The charset in which 8-bit bytes of the head outside encoded words are read: the one the
// article's Content-Type names, when a table serves it, else the served charset.
Charset RawHeadCharset(const LineList& fields, Charset served) {
  const std::optional<std::string> value = FieldValue(fields, "Content-Type");
  if (!value) return served;
  return CharsetOfMimeName(ParseContentType(*value).charset).value_or(served);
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

// A body line as FTN text, from UTF-8: in CP866, without the NUL bytes a transfer encoding
// may carry (a NUL ends an FTN text); a line that would begin with the kludge byte shows it
// as "@", and a line that would read as SEEN-BY gets a blank in front, so no tosser obeys
// either.
std::string BodyLine(std::string_view utf8) {
  std::string line = ToFtnText(utf8);
  std::erase(line, '\0');
  if (!line.empty() && line.front() == '\x01') return "@" + line.substr(1);
  if (StartsWithUpper(line, "SEEN-BY:")) return " " + line;
  return line;
}

}  // namespace

std::string CutToField(std::string_view value, std::size_t width) {
  return std::string(value.substr(0, width - 1));
}

PostedArticle ConvertArticle(const std::vector<std::string>& article, const std::string& fidoAddress,
                             const std::string& newMsgId, Charset served) {
  // The head runs to the first empty line; an X-Comment-To line right after that still
  // belongs to it. Without an empty line everything is head, the "." line included.
  std::size_t headEnd = 0;
  while (headEnd < article.size() && !article[headEnd].empty()) ++headEnd;
  std::vector<std::string> headLines(article.begin(), article.begin() + static_cast<std::ptrdiff_t>(headEnd));
  std::size_t bodyStart = std::min(headEnd + 1, article.size());
  if (bodyStart < article.size() && StartsWithUpper(article[bodyStart], "X-COMMENT-TO:")) {
    headLines.push_back(article[bodyStart++]);
  }
  std::size_t bodyEnd = article.size();
  if (bodyEnd > bodyStart && article[bodyEnd - 1] == ".") --bodyEnd;
  const LineList fields = UnfoldHeader(headLines);
  const Charset rawCharset = RawHeadCharset(fields, served);
  ArticleHeader header;
  for (const std::string& field : fields) TakeHeaderLine(field, rawCharset, header);
  const std::span<const std::string> body(article.data() + bodyStart, bodyEnd - bodyStart);
  const PostedText posted = ReadPostedText(fields, body, served);

  PostedArticle result;
  result.unknownCharset = header.unknownCharset.empty() ? posted.unknownCharset : header.unknownCharset;
  result.newsgroups = std::move(header.newsgroups);
  result.parentMessageId = LastReference(header.references);
  result.addressed = header.addressed;
  FtnMessage& message = result.message;
  message.ToName = header.names.ToName;
  message.FromName = header.names.FromName;
  message.Subject = header.names.Subject;
  std::vector<std::string>& text = message.Text;

  const std::string msgId = MsgIdOf(header.messageId);
  text.push_back("\x01MSGID: " + (msgId.empty() ? newMsgId : msgId));
  const std::string reply = MsgIdOf(result.parentMessageId);
  if (!reply.empty()) text.push_back("\x01REPLY: " + reply);
  text.push_back("\x01" "CHRS: " + ChrsValueOf(Charset::Cp866));
  text.push_back("\x01REPLYADDR: " + header.senderAddress);
  text.push_back(std::string("\x01REPLYTO: ") + UucpGateAddress + " UUCP");
  for (const std::string& kludge : header.replyToKludges) text.push_back(kludge);

  // The From line stands between the kludges and the body.
  text.push_back(header.fromLine);
  text.emplace_back();
  std::size_t first = 0;
  if (!posted.lines.empty() && posted.lines.front().empty()) first = 1;
  for (std::size_t line = first; line < posted.lines.size(); ++line) text.push_back(BodyLine(posted.lines[line]));
  if (posted.partsLeftOut) {
    if (!text.back().empty()) text.emplace_back();
    text.push_back(PartsLeftOutNote);
  }

  const std::string origin = header.organization.empty()
                                 ? std::string("this message was posted by DRAV v") + VersionText
                                 : header.organization;
  if (!text.back().empty()) text.emplace_back();
  text.push_back(std::string("--- DRAV v") + VersionText);
  text.push_back(" * Origin: " + origin + " (" + fidoAddress + ")");
  return result;
}

FtnMessage EchomailMessage(const FtnMessage& message, const std::string& areaTag) {
  FtnMessage echomail = message;
  echomail.Text.insert(echomail.Text.begin(), "AREA:" + areaTag);
  return echomail;
}

}  // namespace drav
