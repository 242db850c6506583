// The offer of articles to one news server: the conversation (greeting, AUTHINFO, MODE
// STREAM, then CHECK and TAKETHIS, or IHAVE where the peer does not stream), the articles
// waiting, deferred and in flight, the reconnection's back-off, and the peer's journal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/event_log.h"
#include "nntp/feed_journal.h"
#include "nntp/feed_peers.h"

namespace drav {

// An article to offer: its served Message-ID and the tag of the area it was found in.
struct FeedOffer {
  std::string messageId;
  std::string areaTag;
};

// What a feed needs of its connection to the peer. Open and Send never block; the
// connection tells the feed of its events (PeerFeed::Opened, BytesArrived, Written, Lost),
// never from inside one of these calls.
class FeedConnection {
 public:
  virtual ~FeedConnection() = default;
  // Begins a connection to the peer; an earlier one is dropped first without an event.
  virtual void Open(const std::string& host, int port) = 0;
  // Takes all of the bytes to send.
  virtual void Send(std::string_view bytes) = 0;
  // Bytes taken and not yet handed to the system.
  virtual std::size_t BytesToWrite() const = 0;
  // Closes the connection once what was taken has gone out; no event follows.
  virtual void Close() = 0;
};

// The times and bounds of a feed; tests shorten them.
struct FeedTimings {
  std::int64_t firstRetryMs = 1000;        // the first reconnection after a failure; doubled
  std::int64_t longestRetryMs = 300'000;   // after each failure up to this
  std::int64_t deferMs = 10'000;           // a 431 or 436 is offered again after this
  std::int64_t idleQuitMs = 60'000;        // a connection with nothing to offer quits then
  std::int64_t answerTimeoutMs = 120'000;  // a peer silent this long while it owes an answer is dropped
  std::size_t streamWindow = 32;           // CHECK and TAKETHIS commands awaiting their answers
  std::size_t lowWater = 64 * 1024;        // another article is composed while less waits to go out
};

// Where a feed's conversation stands.
enum class FeedState { Idle, Connecting, Greeting, LoggingIn, AskingStream, Streaming, Offering };
// "idle", "connecting", ..., "streaming", "IHAVE": how windows and logs name it.
const char* FeedStateName(FeedState state);

// What a window and the log tell of a feed.
struct FeedStatus {
  std::string peer;        // FeedPeer::Name
  FeedState state = FeedState::Idle;
  std::string lastAnswer;  // the last line the peer answered; empty before any
  std::size_t offered = 0;   // since the start: CHECK or IHAVE sent
  std::size_t accepted = 0;  // 235, 239
  std::size_t refused = 0;   // 435, 437, 438, 439
  std::size_t deferred = 0;  // 431, 436
  std::size_t backlog = 0;   // articles waiting, deferred or in flight
  std::int64_t retryAtMs = -1;  // loop time of the next connection after a failure; -1 none
};

class PeerFeed {
 public:
  // The article on the wire, as ARTICLE sends it after its status line; nothing when it is
  // no longer stored.
  using Compose = std::function<std::optional<std::string>(const FeedOffer& offer)>;
  // True when the article came in from this peer, which is not offered it back.
  using CameFromPeer = std::function<bool(std::string_view messageId)>;

  PeerFeed(FeedPeer peer, FeedJournal journal, FeedConnection& connection, Compose compose,
           CameFromPeer cameFromPeer, EventLog log, FeedTimings timings = {});

  const FeedPeer& Peer() const { return peer_; }
  // Times from now on; offers deferred already keep the time they were given.
  void SetTimings(const FeedTimings& timings) { timings_ = timings; }
  const FeedJournal& Journal() const { return journal_; }
  FeedJournal& Journal() { return journal_; }

  // Takes the article to offer, unless the journal holds a final answer of the peer for it,
  // it came from the peer, or it waits already.
  void Offer(FeedOffer offer);

  // The connection's events, with the loop's clock.
  void Opened(std::int64_t nowMs);
  void BytesArrived(std::string_view bytes, std::int64_t nowMs);
  void Lost(std::string_view reason, std::int64_t nowMs);
  // Runs what is due (a reconnection, deferred offers coming back, the idle quit, a peer
  // that owes an answer too long) and sends what can go. True when more can go at once: the
  // caller gives the loop on and calls again (one article is composed per call).
  bool Pump(std::int64_t nowMs);
  // The loop time at which Pump has something to do that is not yet due; -1 for nothing.
  std::int64_t NextDueMs() const;
  // Ends the conversation (QUIT) and keeps every article not answered for the next start.
  void Stop();

  FeedStatus Status() const;

 private:
  enum class Owed { Check, TakeThis, Ihave, IhaveArticle };
  struct Command {
    Owed owed;
    FeedOffer offer;
  };

  void Answer(std::string_view line, std::int64_t nowMs);
  void AnswerOffer(int code, std::string_view line, std::int64_t nowMs);
  void Final(const FeedOffer& offer, int code);
  void Defer(FeedOffer offer, std::int64_t nowMs);
  void Drop(std::string_view why, std::int64_t nowMs);
  void StartOffering(bool streaming);
  bool SendOffers();
  // Puts what was in flight back before the waiting offers, in its order, and closes.
  void Requeue();
  void SendLine(std::string_view line);
  void Note(std::string_view text) const;
  void TellTotals();
  std::size_t Backlog() const;
  bool NothingToOffer() const;

  FeedPeer peer_;
  FeedJournal journal_;
  FeedConnection& connection_;
  Compose compose_;
  CameFromPeer cameFromPeer_;
  EventLog log_;
  FeedTimings timings_;

  FeedState state_ = FeedState::Idle;
  std::deque<FeedOffer> waiting_;                       // to offer, in order
  std::deque<std::pair<std::int64_t, FeedOffer>> deferred_;  // due time, offer
  std::deque<FeedOffer> wanted_;                        // answered 238, TAKETHIS to send
  std::deque<Command> owed_;                            // commands sent, answers to come
  std::size_t checksOwed_ = 0;                          // the CHECKs among them
  std::string ihaveArticle_;                            // the article of the IHAVE owed
  std::unordered_set<std::string> held_;                // every Message-ID above
  std::string input_;                                   // bytes of the peer's line so far
  std::int64_t retryAtMs_ = 0;
  std::int64_t retryDelayMs_ = 0;
  std::int64_t lastHeardMs_ = 0;
  std::int64_t idleSinceMs_ = -1;
  bool told_ = true;  // the totals were logged since the last offer
  FeedStatus counts_;
};

}  // namespace drav
