// The offer of articles to one news server: the conversation (greeting, AUTHINFO, MODE
// STREAM, then CHECK and TAKETHIS, or IHAVE where the peer does not stream), the articles
// waiting, deferred and in flight, the reconnection's back-off, and the peer's journal.
#include "nntp/peer_feed.h"

#include <algorithm>

namespace drav {

namespace {

// A line the peer sends longer than this is no answer of NNTP: the conversation is dropped.
constexpr std::size_t LongestAnswer = 4096;

// The three-digit code at the start of a line; 0 when there is none.
int AnswerCode(std::string_view line) {
  // An answer may be the bare code or the code and a blank: "238 <a@b>" builds 2, 23, 238, while
  // "2381" and "23" give 0. No case in Answer or AnswerOffer accepts 0, so a line without a code
  // ends the conversation, except after MODE STREAM, where it means IHAVE.
  if (line.size() < 3) return 0;
  int code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > 3 && line[3] != ' ') return 0;
  return code;
}

// The second word of an answer, where streaming answers name their Message-ID.
std::string_view AnsweredId(std::string_view line) {
  // Three digits, a blank and at least one character make 5. Text after the id is cut off, so "239
  // <a@b> thanks" gives "<a@b>"; an empty result matches no command and makes AnswerOffer drop the
  // peer.
  if (line.size() < 5) return {};
  std::string_view rest = line.substr(4);
  const std::size_t end = rest.find_first_of(" \t");
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

// Rounds up, so that a short wait is not told as 0 s: 1500 ms gives (1500 + 999) / 1000 = 2 s.
std::string Seconds(std::int64_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

const char* FeedStateName(FeedState state) {
  switch (state) {
    case FeedState::Idle: return "idle";
    case FeedState::Connecting: return "connecting";
    case FeedState::Greeting: return "greeting";
    case FeedState::LoggingIn: return "logging in";
    case FeedState::AskingStream: return "asking for streaming";
    case FeedState::Streaming: return "streaming";
    case FeedState::Offering: return "IHAVE";
  }
  return "idle";
}

// The connection is kept by reference and has to outlive the feed; the other parts are moved in
// and owned here.
PeerFeed::PeerFeed(FeedPeer peer, FeedJournal journal, FeedConnection& connection, Compose compose,
                   CameFromPeer cameFromPeer, EventLog log, FeedTimings timings)
    : peer_(std::move(peer)),
      journal_(std::move(journal)),
      connection_(connection),
      compose_(std::move(compose)),
      cameFromPeer_(std::move(cameFromPeer)),
      log_(std::move(log)),
      timings_(timings) {
  // Reads the member, since the parameter peer has been moved from by now.
  counts_.peer = peer_.Name();
}

void PeerFeed::Note(std::string_view text) const { WriteLog(log_, "feed " + peer_.Name() + ": " + std::string(text)); }

std::size_t PeerFeed::Backlog() const { return held_.size(); }

// Leaves deferred_ out on purpose: an article put off does not keep the connection open. Pump
// moves it to waiting_ when due and connects again if need be.
bool PeerFeed::NothingToOffer() const { return waiting_.empty() && wanted_.empty() && owed_.empty(); }

void PeerFeed::Offer(FeedOffer offer) {
  // held_ covers the articles waiting, deferred, wanted and in flight, so an article found twice
  // is queued once. An id leaves it in Final, or in SendOffers when the article can no longer be
  // composed.
  if (held_.contains(offer.messageId) || journal_.AnswerFor(offer.messageId) != 0) return;
  if (cameFromPeer_ && cameFromPeer_(offer.messageId)) return;
  held_.insert(offer.messageId);
  waiting_.push_back(std::move(offer));
}

void PeerFeed::SendLine(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  connection_.Send(text);
}

void PeerFeed::Opened(std::int64_t nowMs) {
  // An event that comes after the attempt was given up finds the state Idle and must not revive
  // the conversation.
  if (state_ != FeedState::Connecting) return;
  state_ = FeedState::Greeting;
  lastHeardMs_ = nowMs;
}

void PeerFeed::BytesArrived(std::string_view bytes, std::int64_t nowMs) {
  if (state_ == FeedState::Idle || state_ == FeedState::Connecting) return;
  lastHeardMs_ = nowMs;
  // A single call may bring several lines or a part of one. Answer can drop the peer in the
  // middle, and the bytes left then belong to a closed conversation, so the state is tested again
  // before each line.
  while (!bytes.empty() && state_ != FeedState::Idle) {
    const std::size_t end = bytes.find('\n');
    input_.append(bytes.substr(0, end));
    if (end == std::string_view::npos) {
      // Stops a line without an end from growing input_ without bound; the second test below
      // catches a long line whose end came in the same bytes.
      if (input_.size() > LongestAnswer) Drop("sent a line longer than " + std::to_string(LongestAnswer) + " bytes", nowMs);
      return;
    }
    bytes.remove_prefix(end + 1);
    std::string line = std::move(input_);
    input_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > LongestAnswer) {
      Drop("sent a line longer than " + std::to_string(LongestAnswer) + " bytes", nowMs);
      return;
    }
    Answer(line, nowMs);
  }
}

void PeerFeed::StartOffering(bool streaming) {
  state_ = streaming ? FeedState::Streaming : FeedState::Offering;
  Note(streaming ? "connected, offering by streaming" : "connected, offering by IHAVE");
}

void PeerFeed::Answer(std::string_view line, std::int64_t nowMs) {
  const int code = AnswerCode(line);
  counts_.lastAnswer = std::string(line);
  switch (state_) {
    case FeedState::Greeting:
      if (code != 200 && code != 201) return Drop("refused the connection: " + std::string(line), nowMs);
      // Without a user name the log-in is skipped and the conversation goes straight to MODE
      // STREAM.
      if (!peer_.user.empty()) {
        state_ = FeedState::LoggingIn;
        SendLine("AUTHINFO USER " + peer_.user);
        return;
      }
      state_ = FeedState::AskingStream;
      SendLine("MODE STREAM");
      return;
    case FeedState::LoggingIn:
      // A peer may accept the user name alone with 281; only 381 leads to the password, which is
      // read from its file at that moment and not kept in the feed. The state stays LoggingIn for
      // the answer to it.
      if (code == 381) {
        std::string password, reason;
        if (peer_.passwordFile.empty()) return Drop("asks for a password, and no password file is set", nowMs);
        if (!ReadFeedPassword(peer_.passwordFile, password, reason)) {
          return Drop("cannot read the password file " + peer_.passwordFile + ": " + reason, nowMs);
        }
        SendLine("AUTHINFO PASS " + password);
        return;
      }
      if (code != 281) return Drop("refused the log-in: " + std::string(line), nowMs);
      state_ = FeedState::AskingStream;
      SendLine("MODE STREAM");
      return;
    case FeedState::AskingStream:
      // A peer that does not know MODE STREAM, or does not stream for us, may still take IHAVE.
      StartOffering(code == 203);
      return;
    case FeedState::Streaming:
    case FeedState::Offering:
      return AnswerOffer(code, line, nowMs);
    case FeedState::Idle:
    case FeedState::Connecting:
      return;
  }
}

void PeerFeed::AnswerOffer(int code, std::string_view line, std::int64_t nowMs) {
  // Answers carry no number of their own and are matched by order: the front of owed_ is the
  // oldest command not yet answered. An answer with nothing owed means the two sides are out of
  // step.
  if (owed_.empty()) return Drop("answered what was not asked: " + std::string(line), nowMs);
  Command& command = owed_.front();
  const bool streamed = command.owed == Owed::Check || command.owed == Owed::TakeThis;
  // Only the streaming answers name their article. The check comes before the command is taken off
  // owed_, so that Drop still finds it there and requeues it.
  if (streamed && AnsweredId(line) != command.offer.messageId) {
    return Drop("answered for another article than " + command.offer.messageId + ": " + std::string(line), nowMs);
  }
  Command done = std::move(command);
  owed_.pop_front();
  if (done.owed == Owed::Check) --checksOwed_;
  // Puts the command back before dropping. Without that its id would stay in held_ with no queue
  // holding the offer, and Offer would turn the article away from then on.
  const auto unexpected = [&] {
    if (done.owed == Owed::Check) ++checksOwed_;
    owed_.push_front(std::move(done));
    Drop("answered " + std::string(line), nowMs);
  };
  switch (done.owed) {
    case Owed::Check:
      if (code == 238) {
        // 238 is no final answer: the offer moves on to wanted_, still held and not in the
        // journal, until TAKETHIS is answered.
        wanted_.push_back(std::move(done.offer));
      } else if (code == 438) {
        Final(done.offer, code);
      } else if (code == 431) {
        Defer(std::move(done.offer), nowMs);
      } else {
        return unexpected();
      }
      break;
    case Owed::TakeThis:
      if (code == 239 || code == 439) {
        Final(done.offer, code);
      } else if (code == 431 || code == 436) {
        Defer(std::move(done.offer), nowMs);
      } else {
        return unexpected();
      }
      break;
    case Owed::Ihave:
      if (code == 335) {
        connection_.Send(ihaveArticle_);
        ihaveArticle_.clear();
        // The same offer now awaits a second answer, the one to the article itself. While it is
        // owed SendOffers sends no other IHAVE.
        owed_.push_front(Command{Owed::IhaveArticle, std::move(done.offer)});
      } else if (code == 435 || code == 437) {
        Final(done.offer, code);
      } else if (code == 436) {
        Defer(std::move(done.offer), nowMs);
      } else {
        return unexpected();
      }
      break;
    case Owed::IhaveArticle:
      if (code == 235 || code == 437) {
        Final(done.offer, code);
      } else if (code == 436) {
        Defer(std::move(done.offer), nowMs);
      } else {
        return unexpected();
      }
      break;
  }
  if (code != 238 && code != 335) retryDelayMs_ = 0;  // the peer answers: the next failure starts afresh
}

void PeerFeed::Final(const FeedOffer& offer, int code) {
  std::string reason;
  // A journal that cannot be written is only logged; the article is finished with and counted all
  // the same.
  if (!journal_.Record(offer.messageId, code, reason)) {
    Note("cannot write the journal " + journal_.Path() + ": " + reason);
  }
  held_.erase(offer.messageId);
  ++(IsAcceptedFeedAnswer(code) ? counts_.accepted : counts_.refused);
}

void PeerFeed::Defer(FeedOffer offer, std::int64_t nowMs) {
  ++counts_.deferred;
  // The id stays in held_ while the offer is put off. With deferMs unchanged the due times rise
  // along the deque, which lets Pump and NextDueMs look at its front alone.
  deferred_.emplace_back(nowMs + timings_.deferMs, std::move(offer));
}

void PeerFeed::Requeue() {
  // Walking backwards with push_front keeps each queue's order, and owed_ goes last to land in
  // front. With A, B owed, C, D wanted and E waiting, the result is A, B, C, D, E. All of them
  // start again from CHECK or IHAVE; deferred_ keeps its due times.
  for (auto it = wanted_.rbegin(); it != wanted_.rend(); ++it) waiting_.push_front(std::move(*it));
  wanted_.clear();
  for (auto it = owed_.rbegin(); it != owed_.rend(); ++it) waiting_.push_front(std::move(it->offer));
  owed_.clear();
  checksOwed_ = 0;
  ihaveArticle_.clear();
  input_.clear();
  connection_.Close();
  state_ = FeedState::Idle;
  idleSinceMs_ = -1;
}

void PeerFeed::Drop(std::string_view why, std::int64_t nowMs) {
  Requeue();
  // With the default timings the waits run 1, 2, 4 and so on to 256 s, then stay at 300 s.
  // AnswerOffer sets the delay back to 0 once an article gets an outcome; a mere connection or
  // log-in does not.
  retryDelayMs_ = retryDelayMs_ == 0 ? timings_.firstRetryMs : std::min(retryDelayMs_ * 2, timings_.longestRetryMs);
  retryAtMs_ = nowMs + retryDelayMs_;
  Note(std::string(why) + "; next try in " + Seconds(retryDelayMs_) + ", backlog " + std::to_string(Backlog()));
}

void PeerFeed::Lost(std::string_view reason, std::int64_t nowMs) {
  // Drop and Stop have already requeued and closed by the time the state is Idle, so a late event
  // must not count as another failure.
  if (state_ == FeedState::Idle) return;
  const bool between = state_ == FeedState::Streaming || state_ == FeedState::Offering;
  if (between && owed_.empty() && wanted_.empty()) {
    // The peer closed a connection that owed nothing (its own idle time-out): no failure.
    Requeue();
    // Lets the next Pump connect at once if something waits, and leaves the back-off as it was.
    retryAtMs_ = nowMs;
    return;
  }
  Drop(state_ == FeedState::Connecting ? "cannot connect: " + std::string(reason) : "lost: " + std::string(reason),
       nowMs);
}

bool PeerFeed::SendOffers() {
  if (state_ == FeedState::Streaming) {
    // The articles the peer wants go first, one composed per call while the output drains;
    // then CHECKs fill the window.
    bool composed = false;
    // The lowWater bound keeps whole articles from piling up in the output when the peer reads
    // slowly. A call that composes nothing returns false, so the caller does not spin while the
    // output is full.
    if (!wanted_.empty() && connection_.BytesToWrite() < timings_.lowWater) {
      FeedOffer offer = std::move(wanted_.front());
      wanted_.pop_front();
      composed = true;
      const std::optional<std::string> article = compose_(offer);
      if (!article) {
        held_.erase(offer.messageId);  // no longer stored: nothing to send
      } else {
        // The article follows its command without waiting for an answer. The order of sending and
        // the order of owed_ have to agree, since AnswerOffer matches by position.
        connection_.Send("TAKETHIS " + offer.messageId + "\r\n" + *article);
        owed_.push_back(Command{Owed::TakeThis, std::move(offer)});
      }
    }
    while (checksOwed_ < timings_.streamWindow && !waiting_.empty()) {
      FeedOffer offer = std::move(waiting_.front());
      waiting_.pop_front();
      SendLine("CHECK " + offer.messageId);
      ++counts_.offered;
      told_ = false;
      ++checksOwed_;
      owed_.push_back(Command{Owed::Check, std::move(offer)});
    }
    return composed && !wanted_.empty();
  }
  // IHAVE goes one article at a time: nothing is sent until the earlier one has its last answer.
  if (state_ != FeedState::Offering || !owed_.empty() || waiting_.empty()) return false;
  FeedOffer offer = std::move(waiting_.front());
  waiting_.pop_front();
  std::optional<std::string> article = compose_(offer);
  if (!article) {
    held_.erase(offer.messageId);
    return !waiting_.empty();
  }
  // Composed before the command goes out, so an article no longer stored is never announced; the
  // text waits here for the 335.
  ihaveArticle_ = std::move(*article);
  SendLine("IHAVE " + offer.messageId);
  ++counts_.offered;
  told_ = false;
  owed_.push_back(Command{Owed::Ihave, std::move(offer)});
  return false;
}

bool PeerFeed::Pump(std::int64_t nowMs) {
  while (!deferred_.empty() && deferred_.front().first <= nowMs) {
    waiting_.push_back(std::move(deferred_.front().second));
    deferred_.pop_front();
  }
  const bool awaiting = state_ == FeedState::Connecting || state_ == FeedState::Greeting ||
                        state_ == FeedState::LoggingIn || state_ == FeedState::AskingStream || !owed_.empty();
  // Silence counts from the last bytes heard, or from the start of the attempt while connecting.
  // Drop leaves the state Idle with a later retryAtMs_, so the block below does not reconnect in
  // the same call.
  if (awaiting && nowMs - lastHeardMs_ >= timings_.answerTimeoutMs) {
    Drop("gave no answer for " + Seconds(timings_.answerTimeoutMs), nowMs);
  }
  if (state_ == FeedState::Idle) {
    if (waiting_.empty() || nowMs < retryAtMs_) return false;
    state_ = FeedState::Connecting;
    // Without this the new attempt would be measured from the previous conversation and could time
    // out at once.
    lastHeardMs_ = nowMs;
    connection_.Open(peer_.host, peer_.port);
    return false;
  }
  if (state_ != FeedState::Streaming && state_ != FeedState::Offering) return false;
  const bool more = SendOffers();
  if (!NothingToOffer()) {
    idleSinceMs_ = -1;
    return more;
  }
  // Logged once for each run of offers: told_ is cleared by every CHECK or IHAVE sent, and the
  // totals wait until no deferred article is left to come back.
  if (!told_ && deferred_.empty()) TellTotals();
  if (idleSinceMs_ < 0) idleSinceMs_ = nowMs;
  if (nowMs - idleSinceMs_ >= timings_.idleQuitMs) Stop();
  return false;
}

void PeerFeed::TellTotals() {
  told_ = true;
  Note("offered " + std::to_string(counts_.offered) + ", accepted " + std::to_string(counts_.accepted) +
       ", refused " + std::to_string(counts_.refused) + ", deferred " + std::to_string(counts_.deferred) +
       "; backlog " + std::to_string(Backlog()) + "; last answer: " + counts_.lastAnswer);
}

std::int64_t PeerFeed::NextDueMs() const {
  std::int64_t due = -1;
  // Keeps the earliest time, with -1 for none so far: a deferred offer due at 15000 and a retry at
  // 12000 give 12000.
  const auto take = [&due](std::int64_t at) { due = due < 0 ? at : std::min(due, at); };
  if (!deferred_.empty()) take(deferred_.front().first);
  if (state_ == FeedState::Idle) {
    if (!waiting_.empty()) take(retryAtMs_);
    return due;
  }
  const bool awaiting = state_ != FeedState::Streaming && state_ != FeedState::Offering;
  if (awaiting || !owed_.empty()) take(lastHeardMs_ + timings_.answerTimeoutMs);
  if (idleSinceMs_ >= 0) take(idleSinceMs_ + timings_.idleQuitMs);
  return due;
}

void PeerFeed::Stop() {
  if (state_ == FeedState::Idle) return;
  // While connecting there is no conversation to end. Otherwise QUIT has to be sent before Requeue
  // closes the connection, which still lets out the bytes already taken.
  if (state_ != FeedState::Connecting) SendLine("QUIT");
  Requeue();
}

FeedStatus PeerFeed::Status() const {
  FeedStatus status = counts_;
  status.state = state_;
  status.backlog = Backlog();
  // A retry time is shown only while a back-off is running; a feed that is idle with its delay at
  // 0 shows -1.
  status.retryAtMs = state_ == FeedState::Idle && retryDelayMs_ > 0 ? retryAtMs_ : -1;
  return status;
}

}  // namespace drav
