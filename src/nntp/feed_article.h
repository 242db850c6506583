// What the feed commands read of an article before it goes through the gate: the head values
// that decide whether it is taken, and the check of its Path for the gate's own identity.
#pragma once

#include <string>
#include <string_view>

#include "core/line_list.h"
#include "core/sliced_work.h"

namespace drav {

// The Message-ID and Path values of an article's head (unfolded, the last field of each
// name), empty for a field it lacks, and whether it is a control message (RFC 5537: a Control
// field, such as a cancel's). Sliced work over the head's lines; the article must outlive it.
struct FeedHead {
  std::string messageId;
  std::string path;
  bool control = false;
};
Sliced<FeedHead> ReadFeedHead(const LineList& article);

// True when one of the path identities of the Path value (separated by "!", blanks and TABs
// around them ignored, diagnostic forms such as "!!" and "!.POSTED" read as identities of
// their own) is identity, compared without letter case. Never for an empty identity.
bool PathHoldsIdentity(std::string_view path, std::string_view identity);

}  // namespace drav
