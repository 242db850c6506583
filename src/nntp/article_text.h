// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines and its
// body lines before dot-stuffing, and the size and line count that overview and HDR give.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/line_list.h"
#include "core/settings.h"
#include "msgbase/stored_message.h"
#include "nntp/article_head.h"

namespace drav {

// What the articles of one group share.
struct ArticleContext {
  std::string group;  // the newsgroup, as the Newsgroups header names it
  std::string path;   // the Path header's value
  ArticleEncoding encoding = ArticleEncoding::Koi8R;
};

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group);

// The head lines, each "Name: value", in the order ARTICLE sends them.
LineList ComposeHead(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context);
// The body: who wrote to whom, an empty line, then the text. The text lines are moved out of
// the message.
LineList ComposeBody(StoredMessage& message);

// The size of a message's text as the body carries it: its lines with CR LF, and their count.
struct TextSize {
  std::size_t bytes = 0;
  std::size_t lines = 0;
};
TextSize SizeOfText(const StoredMessage& message);

// The article's size in octets as ARTICLE sends it (head, the empty line and body, each line
// with CR LF, before dot-stuffing), and its body lines, for a text of the size given (the
// message itself may hold only its header).
struct ArticleSize {
  std::size_t bytes = 0;
  std::size_t lines = 0;
};
ArticleSize SizeOf(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context,
                   TextSize text);

// The value of the head line with that name (any letter case) of a composed head; empty
// when there is none.
std::string HeadValue(const LineList& head, std::string_view name);

}  // namespace drav
