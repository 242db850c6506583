// The commands of news-server peers that feed articles in: IHAVE (RFC 3977), MODE STREAM,
// CHECK and TAKETHIS (RFC 4644), open only to connections with the feed right.
#pragma once

#include <string>
#include <string_view>

#include "nntp/cmd_post.h"
#include "nntp/feed_history.h"
#include "nntp/reply_stream.h"
#include "nntp/session.h"

namespace drav {

// IHAVE <id>: 435 for an article the gate has or cannot take, 436 while another peer's copy
// of it is being taken in, else 335 and the slot takes the article that follows.
ReplyStream CmdIhave(Session& slot, ServiceState& state, std::string line);
// MODE STREAM: 203.
ReplyStream CmdModeStream(Session& slot, ServiceState& state, std::string line);
// CHECK <id>: 238 when the article is wanted, 438 when not, 431 while another peer's copy of
// it is being taken in.
ReplyStream CmdCheck(Session& slot, ServiceState& state, std::string line);
// TAKETHIS <id>: the slot takes the article that follows, always to its end.
ReplyStream CmdTakethis(Session& slot, ServiceState& state, std::string line);
// The reply to the article an IHAVE or TAKETHIS brought: it goes through the gate as a post
// does, in slices, and is answered 235 or 239 once its packet is written; 436 (IHAVE) or 400
// (TAKETHIS, and the connection ends) when it could not be written; 437 or 439 when it is
// refused; 436 or 439 while another peer's copy of it is being taken in. Each article taken
// or refused makes one log line.
ReplyStream FeedReceivedArticle(Session& slot, ServiceState& state);
// The feed history of the WorkPath in force (read when that changed, its entries older than
// FeedHistoryDays forgotten as of the service's clock); a file that cannot be read is logged.
// Its CameFrom tells whether an article came in from a peer, by the peer's address as the
// connection's PeerIP gives it.
FeedHistory& FeedHistoryInForce(ServiceState& state);
// The log's line for an article fed in: taken, with the areas and the packet, or refused and
// why, with the peer's address and the Message-ID its command named.
std::string FeedLogLine(const Session& slot, std::string_view messageId, std::string_view refusal,
                        const PostOutcome& outcome = {});

}  // namespace drav
