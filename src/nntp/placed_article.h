// A stored article read where a place names it, and the article as it goes out on the wire:
// what ARTICLE sends and what the outgoing feeds offer, composed by one set of functions.
#pragma once

#include <optional>
#include <string>

#include "nntp/article_head.h"
#include "nntp/article_lookup.h"
#include "nntp/session.h"

namespace drav {

// The article read for a place: found, with its head values, or not.
struct PlacedArticle {
  bool found = false;
  ArticleSource source;
  ArticleHead head;
};
// Reads the message at the place with its text and derives its head values and References.
// The base is counted through the slot (MessageCount notes it there).
PlacedArticle ReadPlacedArticle(Session& slot, ServiceState& state, const ArticlePlace& place);

// A body line as it goes out: a leading "." is doubled.
std::string DotStuffed(std::string&& text);

// The whole article at the place as ARTICLE sends it after its status line: the head lines,
// folded, the empty line, the body lines dot-stuffed, each with CR LF, and the final ".".
// Nothing when the base holds no readable message there.
std::optional<std::string> ArticleOnTheWire(ServiceState& state, const ArticlePlace& place);

}  // namespace drav
