// The head values of a fed article and the Path check for the gate's own identity.
#include "nntp/feed_article.h"

#include <cstddef>
#include <optional>
#include <span>

#include "core/mime_text.h"
#include "core/text_fields.h"

namespace drav {

// The head runs to the first empty line or to a line holding a lone ".", so an article without a
// body ends there too. Without either, every line counts as head.
Sliced<FeedHead> ReadFeedHead(const LineList& article) {
  std::size_t headEnd = 0;
  while (headEnd < article.size() && !article[headEnd].empty() && article[headEnd] != ".") ++headEnd;
  const LineList fields = co_await UnfoldHeader(std::span<const std::string>(article).first(headEnd));
  FeedHead head;
  head.messageId = FieldValue(fields, "Message-ID").value_or("");
  head.path = FieldValue(fields, "Path").value_or("");
  head.control = FieldValue(fields, "Control").has_value();
  co_return head;
}

bool PathHoldsIdentity(std::string_view path, std::string_view identity) {
  // An empty identity would otherwise equal the empty element that "!!" leaves between its two
  // marks.
  if (identity.empty()) return false;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!path.empty()) {
    const std::size_t bang = path.find('!');
    std::string_view element = path.substr(0, bang);
    // Past the last "!" the whole rest goes, which ends the loop. "a! b !!c" yields "a", "b", ""
    // and "c".
    path.remove_prefix(bang == std::string_view::npos ? path.size() : bang + 1);
    while (!element.empty() && isBlank(element.front())) element.remove_prefix(1);
    while (!element.empty() && isBlank(element.back())) element.remove_suffix(1);
    if (SameIgnoringCase(element, identity)) return true;
  }
  return false;
}

}  // namespace drav
