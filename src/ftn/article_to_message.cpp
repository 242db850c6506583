// A posted Internet article turned into FTN echomail: the head, unfolded and its encoded words
// read, gives the names, subject, groups, MSGID, REPLY and kludges; the body, read as its MIME
// head says, is kept in CP866 so that it can make no kludge of its own.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/charsets.h"
#include "core/encoded_words.h"
#include "core/mime_text.h"
#include "core/settings.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "ftn/ftn_message.h"

namespace drav {

namespace {

// How much of a header value is read into the message: far more than the FTN fields hold
// (names 35 bytes, the subject 71) and more than any kludge or origin line needs, so that
// a value of a megabyte costs no more than one of this size.
constexpr std::size_t MaxHeaderValueRead = 4096;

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
// rawDecoder, then in CP866, with control characters an encoded word may hide as blanks.
std::string FtnHeaderText(std::string_view value, const TextDecoder& rawDecoder, ArticleHeader& header) {
  DecodedHeader decoded = DecodeHeaderValue(value.substr(0, MaxHeaderValueRead), rawDecoder);
  if (header.unknownCharset.empty()) header.unknownCharset = std::move(decoded.unknownCharset);
  std::string text = ToFtnText(decoded.text);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return text;
}

// What the From header gives: the name and the sender address.
void TakeFrom(std::string value, const TextDecoder& rawDecoder, ArticleHeader& header) {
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
  header.names.FromName = CutToField(FtnHeaderText(value, rawDecoder, header), FtnNameLength);
}

// Every group a Newsgroups value names, each once (groups compare without letter case),
// added to those of the Newsgroups fields before it, whose names in upper case are named.
Sliced<bool> TakeNewsgroups(std::string_view value, std::vector<std::string>& groups,
                            std::unordered_set<std::string>& named) {
  const auto isSeparator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
  std::size_t start = 0;
  while (start < value.size()) {
    if (isSeparator(value[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < value.size() && !isSeparator(value[end])) ++end;
    const std::string_view group = value.substr(start, end - start);
    if (named.insert(UpperAscii(group)).second) groups.emplace_back(group);
    co_await WorkDone{end - start + 1};
    start = end;
  }
  co_return true;
}

// One header field, unfolded, other than Newsgroups; 8-bit bytes outside encoded words read
// in rawDecoder.
void TakeHeaderLine(const std::string& line, const TextDecoder& rawDecoder, ArticleHeader& header) {
  if (StartsIgnoringCase(line, "FROM:")) {
    const std::string value = HeaderValue(line, "FROM:").substr(0, MaxHeaderValueRead);
    TakeFrom(value, rawDecoder, header);
    header.fromLine = line.substr(0, 5) + " " + FtnHeaderText(value, rawDecoder, header);
  } else if (StartsIgnoringCase(line, "REPLY-TO:")) {
    header.replyToKludges.push_back("\x01RFC-" + line.substr(0, 9) + " " +
                                    FtnHeaderText(HeaderValue(line, "REPLY-TO:"), rawDecoder, header));
  } else if (StartsIgnoringCase(line, "SUBJECT:")) {
    header.names.Subject = CutToField(FtnHeaderText(HeaderValue(line, "SUBJECT:"), rawDecoder, header), FtnSubjectLength);
  } else if (StartsIgnoringCase(line, "X-COMMENT-TO:")) {
    header.names.ToName =
        CutToField(FtnHeaderText(HeaderValue(line, "X-COMMENT-TO:"), rawDecoder, header), FtnNameLength);
    header.addressed = true;
  } else if (StartsIgnoringCase(line, "REFERENCES:")) {
    header.references = HeaderValue(line, "REFERENCES:");
  } else if (StartsIgnoringCase(line, "MESSAGE-ID:")) {
    header.messageId = HeaderValue(line, "MESSAGE-ID:");
  } else if (StartsIgnoringCase(line, "ORGANIZATION:")) {
    header.organization = FtnHeaderText(HeaderValue(line, "ORGANIZATION:"), rawDecoder, header);
  }
}

// How 8-bit bytes of the head outside encoded words are read: in the charset the article's
// Content-Type names, when a decoder reads it, else in the served charset.
TextDecoder RawHeadDecoder(const LineList& fields, Charset served) {
  const std::optional<std::string> value = FieldValue(fields, "Content-Type");
  if (!value) return served;
  return TextDecoder::ForMimeName(ParseContentType(*value).charset).value_or(served);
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
  if (StartsIgnoringCase(line, "SEEN-BY:")) return " " + line;
  return line;
}

}  // namespace

std::string QuoteInitials(std::string_view name) {
  constexpr int mostLetters = 3;
  std::string initials;
  if (SameIgnoringCase(TrimControls(name), "All")) return initials;
  bool wordStart = true;
  for (const char c : name) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    if (wordStart && !blank && c != '"' && c != '(' && static_cast<int>(initials.size()) < mostLetters) initials += c;
    wordStart = blank;
  }
  return initials;
}

Sliced<bool> MakeFtnQuotes(FtnMessage& message, std::string initials) {
  if (initials.empty()) co_return false;
  const std::string prefix = " " + initials;
  for (std::string& line : message.Text) {
    if (line.starts_with('>')) line.insert(0, prefix);
    co_await WorkDone{line.size() + 1};
  }
  co_return true;
}

std::string CutToField(std::string_view value, std::size_t width) {
  return std::string(value.substr(0, width - 1));
}

Sliced<PostedArticle> ConvertArticle(const LineList& article, std::string fidoAddress, std::string uucpGateAddress,
                                     std::string newMsgId, Charset served) {
  // The head runs to the first empty line; an X-Comment-To line right after that still
  // belongs to it. Without an empty line everything is head, the "." line included.
  const std::span<const std::string> lines(article);
  std::size_t headEnd = 0;
  while (headEnd < lines.size() && !lines[headEnd].empty()) ++headEnd;
  LineList fields = co_await UnfoldHeader(lines.first(headEnd));
  std::size_t bodyStart = std::min(headEnd + 1, lines.size());
  if (bodyStart < lines.size() && StartsIgnoringCase(lines[bodyStart], "X-COMMENT-TO:")) {
    fields.push_back(lines[bodyStart++]);
  }
  std::size_t bodyEnd = lines.size();
  if (bodyEnd > bodyStart && lines[bodyEnd - 1] == ".") --bodyEnd;
  const TextDecoder rawDecoder = RawHeadDecoder(fields, served);
  ArticleHeader header;
  std::unordered_set<std::string> namedGroups;
  for (const std::string& field : fields) {
    if (StartsIgnoringCase(field, "NEWSGROUPS:")) {
      const std::string value = HeaderValue(field, "NEWSGROUPS:");
      co_await TakeNewsgroups(value, header.newsgroups, namedGroups);
    } else {
      TakeHeaderLine(field, rawDecoder, header);
    }
    co_await WorkDone{field.size() + 1};
  }
  const PostedText posted = co_await ReadPostedText(fields, lines.subspan(bodyStart, bodyEnd - bodyStart), served);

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
  // The article's own Message-ID, where that of the MSGID is another, so that the message is
  // served under it again once tossed, and a news server that sent it knows it. A form the
  // gate makes of its own (which gives no MSGID) is never kept: it names a stored message.
  if (IsValidMessageId(header.messageId)) {
    result.messageId = header.messageId;
    if (!msgId.empty() && MessageIdOf(msgId) != header.messageId)
      text.push_back("\x01RFC-Message-ID: " + header.messageId);
  }
  text.push_back("\x01" "CHRS: " + ChrsValueOf(Charset::Cp866));
  text.push_back("\x01REPLYADDR: " + header.senderAddress);
  text.push_back(std::string("\x01REPLYTO: ") + uucpGateAddress + " UUCP");
  for (const std::string& kludge : header.replyToKludges) text.push_back(kludge);

  // The From line stands between the kludges and the body.
  text.push_back(header.fromLine);
  text.emplace_back();
  std::size_t first = 0;
  if (!posted.lines.empty() && posted.lines.front().empty()) first = 1;
  for (std::size_t line = first; line < posted.lines.size(); ++line) {
    text.push_back(BodyLine(posted.lines[line]));
    co_await WorkDone{posted.lines[line].size() + 1};
  }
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
  co_return result;
}

}  // namespace drav
