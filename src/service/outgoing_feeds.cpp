// The outgoing feeds as the service runs them: one feed per peer FeedTo names, each with its
// journal in WorkPath and its socket, the scan of the areas every FeedScanSeconds, and the
// feeds' work given the loop on in slices so that no reader waits for it.
#include "service/outgoing_feeds.h"

#include <algorithm>

#include "core/files.h"
#include "qt/feed_socket.h"

namespace drav {

namespace {

// A journal is compacted once its lines outgrow the articles the bases hold by this many and
// a quarter more: its file stays within about that size of the bases' count.
constexpr std::size_t JournalSlack = 4096;

}  // namespace

struct OutgoingFeeds::Peer {
  FeedPeer peer;
  std::string journalPath;
  std::unique_ptr<FeedSocket> socket;
  std::unique_ptr<PeerFeed> feed;
  QTimer wake;
};

OutgoingFeeds::OutgoingFeeds(ServiceState& state, FeedTimings timings, QObject* parent)
    : QObject(parent), state_(state), timings_(timings) {
  clock_.start();
  workTimer_.setSingleShot(true);
  workTimer_.setInterval(0);
  connect(&workTimer_, &QTimer::timeout, this, [this] { Work(); });
  connect(&scanTimer_, &QTimer::timeout, this, [this] { StartScan(); });
}

OutgoingFeeds::~OutgoingFeeds() { Stop(); }

void OutgoingFeeds::SetCameFromPeer(CameFromPeer cameFromPeer) { cameFromPeer_ = std::move(cameFromPeer); }

void OutgoingFeeds::Configure() {
  const SettingsRecord& settings = state_.settings;
  FeedPeerList named = ReadFeedPeers(settings.FeedTo);
  // A peer that asks for a later offer (431, 436) is offered the article again after a scan's time.
  timings_.deferMs = std::int64_t{std::max(1, settings.FeedScanSeconds)} * 1000;
  for (const std::string& problem : named.problems) WriteLog(state_.log, "warning: " + problem);
  std::vector<std::unique_ptr<Peer>> kept;
  bool added = false;
  for (FeedPeer& peer : named.peers) {
    const std::string journalPath = WithTrailingSeparator(settings.WorkPath) + FeedJournalName(peer);
    const auto same = std::find_if(peers_.begin(), peers_.end(), [&](const std::unique_ptr<Peer>& running) {
      return running && running->peer == peer && running->journalPath == journalPath;
    });
    if (same != peers_.end()) {
      (*same)->feed->SetTimings(timings_);
      kept.push_back(std::move(*same));
      continue;
    }
    FeedJournal journal;
    std::string reason;
    if (!journal.Open(journalPath, reason)) {
      WriteLog(state_.log, "feed " + peer.Name() + ": not fed: cannot read its journal " + journalPath + ": " + reason);
      continue;
    }
    auto running = std::make_unique<Peer>();
    Peer* raw = running.get();
    running->peer = peer;
    running->journalPath = journalPath;
    FeedSocket::Events events;
    events.opened = [this, raw] {
      raw->feed->Opened(NowMs());
      ScheduleWork();
    };
    events.arrived = [this, raw](std::string_view bytes) {
      raw->feed->BytesArrived(bytes, NowMs());
      ScheduleWork();
    };
    events.written = [this] { ScheduleWork(); };
    events.lost = [this, raw](const std::string& reason) {
      raw->feed->Lost(reason, NowMs());
      ScheduleWork();
    };
    running->socket = std::make_unique<FeedSocket>(std::move(events));
    const FeedPeer fed = peer;
    running->feed = std::make_unique<PeerFeed>(
        peer, std::move(journal), *running->socket,
        [this](const FeedOffer& offer) { return ComposeFeedArticle(state_, offer); },
        [this, fed](std::string_view messageId) { return cameFromPeer_ && cameFromPeer_(fed, messageId); },
        state_.log, timings_);
    running->wake.setSingleShot(true);
    connect(&running->wake, &QTimer::timeout, this, [this] { ScheduleWork(); });
    WriteLog(state_.log, "feed " + peer.Name() + ": journal " + journalPath + " holds " +
                             std::to_string(running->feed->Journal().Size()) + " answers");
    kept.push_back(std::move(running));
    added = true;
  }
  for (std::unique_ptr<Peer>& gone : peers_) {
    if (gone) gone->feed->Stop();
  }
  peers_ = std::move(kept);
  // A new peer is offered every article its journal does not hold: the next scan reads every area.
  if (added) stamps_.clear();
  scanTimer_.start(std::max(1, settings.FeedScanSeconds) * 1000);
  if (peers_.empty()) {
    scanTimer_.stop();
    scan_.reset();
    return;
  }
  StartScan();
}

void OutgoingFeeds::Stop() {
  scanTimer_.stop();
  scan_.reset();
  for (std::unique_ptr<Peer>& peer : peers_) peer->feed->Stop();
}

bool OutgoingFeeds::CompactionDue() const {
  for (const std::unique_ptr<Peer>& peer : peers_) {
    const FeedJournal& journal = peer->feed->Journal();
    if (journal.Size() + journal.SurplusLines() > articlesHeld_ + articlesHeld_ / 4 + JournalSlack) return true;
  }
  return false;
}

void OutgoingFeeds::StartScan() {
  if (scan_ || peers_.empty()) return;
  collecting_ = stamps_.empty() || CompactionDue();
  present_.clear();
  scan_.emplace(ScanForFeeds(
      state_.messageIds, state_.areas, stamps_,
      [this](const Area& area, std::string_view messageId) {
        if (collecting_) present_.emplace(messageId);
        for (std::unique_ptr<Peer>& peer : peers_) peer->feed->Offer(FeedOffer{std::string(messageId), area.tag});
      },
      collecting_));
  ScheduleWork();
}

void OutgoingFeeds::FinishScan(const FeedScanPass& pass) {
  if (!collecting_) return;
  collecting_ = false;
  // Answers for articles no base holds any more are forgotten; while an area cannot be read,
  // none is, lest its articles be offered again once it is back.
  if (!pass.everyAreaRead) return;
  articlesHeld_ = present_.size();
  for (std::unique_ptr<Peer>& peer : peers_) {
    FeedJournal& journal = peer->feed->Journal();
    if (journal.Size() + journal.SurplusLines() <= articlesHeld_ + articlesHeld_ / 4 + JournalSlack) continue;
    std::string reason;
    if (!journal.Compact([this](std::string_view messageId) { return present_.contains(std::string(messageId)); },
                         reason)) {
      WriteLog(state_.log, "feed " + peer->peer.Name() + ": cannot compact the journal " + journal.Path() + ": " + reason);
    }
  }
  present_.clear();
}

void OutgoingFeeds::ScheduleWork() {
  if (!workTimer_.isActive()) workTimer_.start();
}

void OutgoingFeeds::Work() {
  bool more = false;
  if (scan_) {
    if (scan_->Resume()) {
      more = true;
    } else {
      const FeedScanPass pass = scan_->Result();
      scan_.reset();
      FinishScan(pass);
    }
  }
  for (std::unique_ptr<Peer>& peer : peers_) {
    more = peer->feed->Pump(NowMs()) || more;
    Rearm(*peer);
  }
  if (more) ScheduleWork();
}

void OutgoingFeeds::Rearm(Peer& peer) {
  const std::int64_t due = peer.feed->NextDueMs();
  if (due < 0) {
    peer.wake.stop();
    return;
  }
  peer.wake.start(static_cast<int>(std::clamp<std::int64_t>(due - NowMs(), 0, 24 * 3600 * 1000)));
}

std::vector<FeedStatus> OutgoingFeeds::Statuses() const {
  std::vector<FeedStatus> statuses;
  for (const std::unique_ptr<Peer>& peer : peers_) statuses.push_back(peer->feed->Status());
  return statuses;
}

}  // namespace drav
