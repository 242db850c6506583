// A stored article read where a place names it, and the article as it goes out on the wire:
// what ARTICLE sends and what the outgoing feeds offer, composed by one set of functions.
#include "nntp/placed_article.h"

#include "nntp/article_text.h"
#include "nntp/group_base.h"

namespace drav {

PlacedArticle ReadPlacedArticle(Session& slot, ServiceState& state, const ArticlePlace& place) {
  PlacedArticle article;
  // A reference into the result, so what is read into source is already part of the article
  // returned.
  ArticleSource& source = article.source;
  source = ArticleSource{place.kind, ServedFormOf(state.settings), -1, {}, true, nullptr, place.group};
  BaseReader base(place.basePath, ReadMode::InBlocks);
  ServeBaseTo(slot, *state.areas, base);
  const std::int32_t count = MessageCount(slot, base, source.kind);
  // A number outside FirstArticleNo to count never reaches ArticleOffset; the offset stays -1 and
  // the article is returned as not found.
  if (place.number <= count && place.number >= FirstArticleNo) source.offset = ArticleOffset(base, source.kind, place.number);
  if (source.offset == -1 || !ReadArticleMessage(base, source.kind, source.offset, source.message)) {
    return article;
  }
  article.found = true;
  article.head = DeriveArticleHead(base, source);
  article.head.References = IndexOfPlace(state, place, base)->References(place.number);
  return article;
}

// ".sig" becomes "..sig" and a lone "." becomes "..", so no body line can be taken for the end of
// the article. The caller's string is used up.
std::string DotStuffed(std::string&& text) {
  if (!text.empty() && text.front() == '.') text.insert(0, 1, '.');
  return std::move(text);
}

std::optional<std::string> ArticleOnTheWire(ServiceState& state, const ArticlePlace& place) {
  // A session of its own takes the message count that reading notes, so no client's session is
  // touched.
  Session reader;
  PlacedArticle article = ReadPlacedArticle(reader, state, place);
  if (!article.found) return std::nullopt;
  StoredMessage& message = article.source.message;
  const ArticleContext context = ArticleContextFor(state.settings, place.name);
  // Measured once and given to both ComposeHead and ComposeBody, so that head and body rest on the
  // same size.
  const BodySize body = MeasureBody(message, context);
  std::string wire;
  for (const std::string& headLine : ComposeHead(article.head, context, body)) {
    for (const std::string& piece : FoldedHeadLine(headLine)) wire.append(piece).append("\r\n");
  }
  wire.append("\r\n");
  for (std::string& bodyLine : ComposeBody(message, body)) wire.append(DotStuffed(std::move(bodyLine))).append("\r\n");
  // Added after the stuffing, as the one line that must stay a single ".".
  wire.append(".\r\n");
  return wire;
}

}  // namespace drav
