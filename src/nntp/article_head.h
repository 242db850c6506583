// The head values that the article, overview and header commands derive from a stored
// message: the date, the sender address when the base gives none, the Message-ID and From.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/code_page.h"
#include "core/encoded_words.h"
#include "core/line_list.h"
#include "core/settings.h"
#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"

namespace drav {

// The From values of the authors a command has met, by the stored fields each is made of.
using FromValues = std::unordered_map<std::string, std::string>;

// An article's message as read, and where it lies, so that the head derivation can read its
// text when it needs the origin line. A command walking a range keeps one for all of it. The
// form names the charset the article is served in, and whether it is lossless.
struct ArticleSource {
  char kind = 'S';
  ServedForm form;
  std::int64_t offset = -1;
  StoredMessage message;
  bool textLoaded = false;  // message holds the text lines
  // The From values derived so far, by the stored fields they are made of, when a command
  // walking a range keeps them: authors come back from article to article, and each of
  // their values is made once. Null for none.
  FromValues* fromValues = nullptr;
  // The tag of the area the message lies in, of which a message without MSGID has its
  // Message-ID.
  std::string areaTag;
};

// The head values the article commands derive from a message.
struct ArticleHead {
  std::string From;        // the From value, ASCII: encoded words for a name outside it
  std::string Subject;     // the Subject value, as SubjectValue gives it
  std::string MessageId;   // the Message-ID
  std::string Date;
  std::string References;  // the Message-IDs of its ancestors, the nearest last; empty for none
  // The X-Comment-To value: the FTN "To" name as a head writes it (encoded words where it
  // needs them); empty for a name of blanks only, which gets no such header.
  std::string CommentTo;
};

// Shared by the article commands. The date: the stored local time with the offset its TZUTC
// kludge gives (FTS-4008), without one the server's zone at that time.
std::string ArticleDate(const StoredMessage& message);
// When the base gives no sender address: the first word of the MSGID value when it is an FTN
// address, else the origin line's address (the text is read for it), else that word anyway.
void FillSenderAddress(BaseReader& base, ArticleSource& source);
// The head values but References; the Message-ID is the StoredMessageId of the message, so
// that it stays the same under every Encoding and whatever charset the message declares.
ArticleHead DeriveArticleHead(BaseReader& base, ArticleSource& source);
// The address of the topmost " * Origin:" line; false when the text has none.
bool FindOriginAddress(const LineList& text, std::string& address);
// The Subject value of a message served in that form: its stored subject as
// EncodedHeaderTextOf writes it as text; NoSubject for one of nothing but blanks, which no
// news server takes.
inline constexpr const char* NoSubject = "(no subject)";
std::string SubjectValue(const StoredMessage& message, ServedForm form);
// The charset of the encoded words of a head value stored in a charset: the served one, or
// UTF-8 when the form is lossless and the served charset cannot hold the value whole.
Charset HeadCharsetOf(std::string_view stored, Charset charset, ServedForm form);
// A stored name or subject in UTF-8, from the charset it is stored in, with CR and LF made
// blanks: the text a head line carries, encoded or not, never holds a line break.
std::string HeaderTextOf(std::string_view stored, Charset charset);
// The same text as a head line writes it in the served charset: ASCII as it is, else with
// encoded words (B) where it needs them, as text (a subject) or as a phrase (a name).
std::string EncodedHeaderTextOf(const std::string& stored, Charset charset, Charset served, HeaderPart part);
// Appends a value to a reply line with CR and LF (and TAB, for overview fields) made
// blanks, so that no stored text can break the framing of a reply.
void AppendHeaderValue(std::string& line, std::string_view value);
void AppendOverviewField(std::string& line, std::string_view value);

}  // namespace drav
