// The feed commands: IHAVE, MODE STREAM, CHECK and TAKETHIS, the checks that refuse a fed
// article before anything is written, and the reply once it went through the gate.
#include "nntp/cmd_feed.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/event_log.h"
#include "core/unix_time.h"
#include "ftn/ftn_address.h"
#include "msgbase/message_id_index.h"
#include "nntp/article_text.h"
#include "nntp/cmd_post.h"
#include "nntp/dispatch.h"
#include "nntp/feed_article.h"
#include "nntp/feed_history.h"
#include "nntp/reply_codes.h"

namespace drav {

namespace {

constexpr const char* NoFeedRight = "not a feed peer";
constexpr const char* InFlight = "being taken from another peer";

// Marks a Message-ID as being taken in for as long as it lives: in the frame of the reply
// that takes the article, it goes with the reply or with the connection.
class InFlightMark {
 public:
  InFlightMark(std::shared_ptr<std::unordered_set<std::string>> marks, std::string messageId)
      : marks_(std::move(marks)), messageId_(std::move(messageId)) {
    marks_->insert(messageId_);
  }
  InFlightMark(const InFlightMark&) = delete;
  InFlightMark& operator=(const InFlightMark&) = delete;
  ~InFlightMark() { marks_->erase(messageId_); }

 private:
  std::shared_ptr<std::unordered_set<std::string>> marks_;
  std::string messageId_;
};

void LogFeed(const Session& slot, ServiceState& state, std::string_view messageId, std::string_view refusal,
             const PostOutcome& outcome = {}) {
  WriteLog(state.log, FeedLogLine(slot, messageId, refusal, outcome));
}

// Why an article of that Message-ID is not wanted: not a valid Message-ID, taken before, or
// held in a base already (under that Message-ID, or under the MSGID it maps back to). Empty
// when it is wanted.
Sliced<std::string> WhyNotWanted(ServiceState& state, std::string messageId) {
  if (!IsValidMessageId(messageId)) co_return "no valid Message-ID";
  if (FeedHistoryInForce(state).Has(messageId)) co_return "taken before";
  const AreaListSnapshot areas = state.areas;
  const MessageIdLocation held =
      state.allMessageIds.Find(state.messageIds, *areas, messageId, nullptr, MessageIdMatch::ServedOrMsgId);
  if (held.area != nullptr) co_return "held in " + held.area->tag;
  const std::string msgId = MsgIdOf(messageId);
  if (msgId.empty()) co_return std::string();
  const std::string ofMsgId = MessageIdOf(msgId);
  if (ofMsgId == messageId) co_return std::string();
  const MessageIdLocation mapped =
      state.allMessageIds.Find(state.messageIds, *areas, ofMsgId, nullptr, MessageIdMatch::ServedOrMsgId);
  if (mapped.area != nullptr) co_return "its MSGID held in " + mapped.area->tag;
  co_return std::string();
}

// Why the fed article is refused before it goes through the gate: too long, its head's
// Message-ID not the one its command named, a loop, a control message, or not wanted. Empty
// when it may go on.
Sliced<std::string> WhyRefused(ServiceState& state, const LineList& article, bool tooLong, std::string messageId) {
  if (tooLong) co_return "article too long";
  if (!IsValidMessageId(messageId)) co_return "no valid Message-ID";
  const FeedHead head = co_await ReadFeedHead(article);
  if (head.messageId != messageId) co_return "Message-ID of its head is not the one named";
  const std::string identity = PathIdentityOf(state.settings);
  if (PathHoldsIdentity(head.path, identity)) co_return "loop: Path holds " + identity;
  // A cancel or group message is for news servers to act on; as echomail it would be text.
  if (head.control) co_return "control message";
  co_return co_await WhyNotWanted(state, messageId);
}

ReplyStream FeedArticleReply(Session& slot, ServiceState& state, LineList article, bool tooLong, IncomingArticle kind,
                             std::string messageId) {
  const bool streaming = kind == IncomingArticle::Takethis;
  if (!slot.FeedAllowed) {
    LogFeed(slot, state, messageId, NoFeedRight);
    co_yield ReplyLine(ReplyCode::CommandUnavailable, NoFeedRight);
    co_return;
  }
  if (state.feedsInFlight->contains(messageId)) {
    // The other peer's copy is taken or refused meanwhile; this one is asked for again.
    LogFeed(slot, state, messageId, InFlight);
    const std::string reply = streaming
                                  ? ReplyLine(ReplyCode::TakethisRejected, messageId)
                                  : ReplyLine(ReplyCode::TransferFailed, std::string("try again later: ") + InFlight);
    co_yield reply;
    co_return;
  }
  const InFlightMark mark(state.feedsInFlight, messageId);
  Sliced<std::string> checks = WhyRefused(state, article, tooLong, messageId);
  while (checks.Resume()) co_await Checkpoint{};
  PostOutcome outcome;
  outcome.refusal = checks.Result();
  if (outcome.refusal.empty()) {
    Sliced<PostOutcome> work = PostArticle(slot, state, article, ArticleOrigin::Feed);
    while (work.Resume()) co_await Checkpoint{};
    outcome = work.Result();
  }
  LogFeed(slot, state, messageId, outcome.refusal, outcome);
  std::string reply;
  if (outcome.refusal.empty()) {
    std::string failure;
    if (!FeedHistoryInForce(state).Record(messageId, slot.PeerIP, DateTimeToUnix(state.clock()), failure))
      WriteLog(state.log, "feed history: " + failure);
    reply = streaming ? ReplyLine(ReplyCode::ArticleTaken, messageId)
                      : ReplyLine(ReplyCode::ArticleTransferred, "article transferred");
  } else if (outcome.temporary && streaming) {
    // Streaming has no answer for "later": the connection ends, and the peer offers it again.
    slot.EndAfterReply = true;
    reply = ReplyLine(ReplyCode::ServiceUnavailable, "cannot take articles now: " + outcome.refusal);
  } else if (outcome.temporary) {
    reply = ReplyLine(ReplyCode::TransferFailed, "try again later: " + outcome.refusal);
  } else {
    reply = streaming ? ReplyLine(ReplyCode::TakethisRejected, messageId.substr(0, LongestMessageIdText + 1))
                      : ReplyLine(ReplyCode::TransferRejected, "rejected: " + outcome.refusal);
  }
  co_yield reply;
}

}  // namespace

FeedHistory& FeedHistoryInForce(ServiceState& state) {
  std::string problem;
  state.feedHistory.Use(state.settings.WorkPath + FeedHistoryFile, state.settings.FeedHistoryDays,
                        DateTimeToUnix(state.clock()), problem);
  if (!problem.empty()) WriteLog(state.log, "feed history: " + problem);
  return state.feedHistory;
}

std::string FeedLogLine(const Session& slot, std::string_view messageId, std::string_view refusal,
                        const PostOutcome& outcome) {
  std::string line = std::string("feed ") + (refusal.empty() ? "taken" : "refused") + ": slot " +
                     std::to_string(slot.SlotNo) + ", peer " + slot.PeerIP + ", " +
                     std::string(messageId.substr(0, LongestMessageIdText + 1));
  if (!refusal.empty()) return line + ": " + std::string(refusal) + (outcome.cause.empty() ? "" : ": " + outcome.cause);
  std::string areas;
  for (const std::string& tag : outcome.tags) areas += (areas.empty() ? "" : ",") + tag;
  const std::size_t nameStart = outcome.packet.find_last_of(PathSeparator);
  return line + ", areas " + areas + ", packet " + outcome.packet.substr(nameStart + 1);
}

namespace {

// The answer to an offer of an article by IHAVE or CHECK, as the feed's rules give it; a
// refusal is logged. An article another peer is sending meanwhile is wanted only later.
struct OfferAnswer {
  enum class Kind { NoFeedRight, NotWanted, InFlight, Wanted } kind = Kind::Wanted;
  std::string refusal;
};

Sliced<OfferAnswer> AnswerOffer(Session& slot, ServiceState& state, std::string messageId) {
  if (!slot.FeedAllowed) {
    LogFeed(slot, state, messageId, NoFeedRight);
    co_return OfferAnswer{OfferAnswer::Kind::NoFeedRight, NoFeedRight};
  }
  std::string refusal = co_await WhyNotWanted(state, messageId);
  if (!refusal.empty()) {
    LogFeed(slot, state, messageId, refusal);
    co_return OfferAnswer{OfferAnswer::Kind::NotWanted, std::move(refusal)};
  }
  if (state.feedsInFlight->contains(messageId)) co_return OfferAnswer{OfferAnswer::Kind::InFlight, InFlight};
  co_return OfferAnswer{};
}

}  // namespace

ReplyStream CmdIhave(Session& slot, ServiceState& state, std::string line) {
  const std::string messageId = ArgumentsAfter(line, 5);
  Sliced<OfferAnswer> offer = AnswerOffer(slot, state, messageId);
  while (offer.Resume()) co_await Checkpoint{};
  const OfferAnswer answer = offer.Result();
  switch (answer.kind) {
    case OfferAnswer::Kind::NoFeedRight:
      co_yield ReplyLine(ReplyCode::CommandUnavailable, NoFeedRight);
      co_return;
    case OfferAnswer::Kind::NotWanted:
      co_yield ReplyLine(ReplyCode::ArticleNotWanted, "not wanted: " + answer.refusal);
      co_return;
    case OfferAnswer::Kind::InFlight:
      LogFeed(slot, state, messageId, InFlight);
      co_yield ReplyLine(ReplyCode::TransferFailed, std::string("try again later: ") + InFlight);
      co_return;
    case OfferAnswer::Kind::Wanted:
      break;
  }
  StartReceivingArticle(slot, IncomingArticle::Ihave, messageId);
  co_yield ReplyLine(ReplyCode::SendTransferredArticle, "send it");
}

ReplyStream CmdModeStream(Session& slot, ServiceState&, std::string) {
  if (!slot.FeedAllowed) {
    co_yield ReplyLine(ReplyCode::CommandUnavailable, NoFeedRight);
    co_return;
  }
  co_yield ReplyLine(ReplyCode::StreamingPermitted, "streaming permitted");
}

ReplyStream CmdCheck(Session& slot, ServiceState& state, std::string line) {
  const std::string messageId = ArgumentsAfter(line, 5);
  Sliced<OfferAnswer> offer = AnswerOffer(slot, state, messageId);
  while (offer.Resume()) co_await Checkpoint{};
  const OfferAnswer answer = offer.Result();
  const std::string shown = messageId.substr(0, LongestMessageIdText + 1);
  switch (answer.kind) {
    case OfferAnswer::Kind::NoFeedRight:
      co_yield ReplyLine(ReplyCode::CommandUnavailable, NoFeedRight);
      break;
    case OfferAnswer::Kind::NotWanted:
      co_yield ReplyLine(ReplyCode::ArticleNotWantedStreaming, shown);
      break;
    case OfferAnswer::Kind::InFlight:
      co_yield ReplyLine(ReplyCode::TryCheckLater, shown);
      break;
    case OfferAnswer::Kind::Wanted:
      co_yield ReplyLine(ReplyCode::ArticleWanted, shown);
      break;
  }
}

ReplyStream CmdTakethis(Session& slot, ServiceState&, std::string line) {
  // The article follows whatever the answer will be: it is read to its end in any case.
  StartReceivingArticle(slot, IncomingArticle::Takethis, ArgumentsAfter(line, 8));
  co_return;
}

ReplyStream FeedReceivedArticle(Session& slot, ServiceState& state) {
  const IncomingArticle kind = slot.Incoming;
  std::string messageId = std::move(slot.IncomingId);
  slot.IncomingId.clear();
  bool tooLong = false;
  LineList article = TakeReceivedArticle(slot, tooLong);
  return FeedArticleReply(slot, state, std::move(article), tooLong, kind, std::move(messageId));
}

}  // namespace drav
