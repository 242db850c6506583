// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines and its
// body lines before dot-stuffing in the charset it is served in, and the size and line count
// that overview and HDR give.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/line_list.h"
#include "core/settings.h"
#include "msgbase/stored_message.h"
#include "nntp/article_head.h"

namespace drav {

// What the articles of one group share.
struct ArticleContext {
  std::string group;  // the newsgroup, as the Newsgroups header names it
  std::string path;   // the Path header's value
  ServedForm form;    // names the served charset, and whether bodies are lossless or flowed
};

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group);
// The gate's path identity, which leads the Path of every article it serves: the Internet
// form of FidoAddress; empty when that is no FTN address.
std::string PathIdentityOf(const SettingsRecord& settings);

// A message's body as it goes out: its charset (the served one, or UTF-8 when the form is
// lossless and the served charset cannot hold the body whole), whether it is format=flowed
// (the form flows long lines and the body has one), and its size: its lines, who wrote to
// whom and the empty line after that among them, with CR LF, and their count.
struct BodySize {
  Charset charset = Charset::Koi8R;
  bool flowed = false;
  std::size_t bytes = 0;
  std::size_t lines = 0;
};
// The body of a message whose text lines it holds.
BodySize MeasureBody(const StoredMessage& message, const ArticleContext& context);
// The same told from the text as stored (lines ended by CR, LF bytes in them dropped),
// without making its lines when it is not flowed: that of the lines a base reader makes of
// it (keepToLastOrigin for Squish, which keeps those up to the last origin line), the
// text's CHRS line read there.
BodySize MeasureStoredBody(std::string_view text, bool keepToLastOrigin, const StoredMessage& message,
                           const ArticleContext& context);

// The head lines, each "Name: value" on one line, in the order ARTICLE sends them, for a
// body as measured. A value with characters outside ASCII goes as RFC 2047 encoded words.
LineList ComposeHead(const ArticleHead& head, const ArticleContext& context, const BodySize& body);
// A head line as ARTICLE and HEAD send it: a line holding encoded words, or a References
// line, that is longer than MaxEncodedLine folded at its blanks, each continuation line beginning with its blank, so
// that unfolding gives the line back; any other line as it is.
inline constexpr std::size_t MaxEncodedLine = 76;
LineList FoldedHeadLine(const std::string& line);
// The body as measured: who wrote to whom, an empty line, then the text, carried from the
// charset the message's CHRS kludge names (that of a CHRS line of the text, when the header
// has none; CP866 without either), flowed when measured so. The text lines are moved out of
// the message.
LineList ComposeBody(StoredMessage& message, const BodySize& body);

// The article's size in octets as ARTICLE sends it (head, folded, the empty line and body,
// each line with CR LF, before dot-stuffing), and its body lines.
struct ArticleSize {
  std::size_t bytes = 0;
  std::size_t lines = 0;
};
ArticleSize SizeOf(const ArticleHead& head, const ArticleContext& context, const BodySize& body);

// The value of the head line with that name (any letter case) of a composed head; empty
// when there is none.
std::string HeadValue(const LineList& head, std::string_view name);

}  // namespace drav
