// The outgoing feeds as the service runs them: one feed per peer FeedTo names, each with its
// journal in WorkPath and its socket, the scan of the areas every FeedScanSeconds, and the
// feeds' work given the loop on in slices so that no reader waits for it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "nntp/feed_scan.h"
#include "nntp/peer_feed.h"
#include "nntp/session.h"

namespace drav {

class FeedSocket;

class OutgoingFeeds : public QObject {
  Q_OBJECT

 public:
  // True when the article came in from that peer, which is then not offered it back.
  using CameFromPeer = std::function<bool(const FeedPeer& peer, std::string_view messageId)>;

  // The feeds read the settings, the areas and the indexes of the state, and log to its log.
  explicit OutgoingFeeds(ServiceState& state, FeedTimings timings = {}, QObject* parent = nullptr);
  ~OutgoingFeeds() override;

  // Puts the FeedTo and FeedScanSeconds of the settings in force: a peer no longer named
  // ends its conversation, a new one starts from its journal and is offered every article
  // its journal does not hold; what is wrong is logged. A scan follows at once.
  void Configure();
  // Ends every conversation (QUIT); what was not answered is offered at the next start.
  void Stop();
  void SetCameFromPeer(CameFromPeer cameFromPeer);

  std::vector<FeedStatus> Statuses() const;

 private:
  struct Peer;
  void Work();
  void ScheduleWork();
  void StartScan();
  void FinishScan(const FeedScanPass& pass);
  void Rearm(Peer& peer);
  bool CompactionDue() const;
  std::int64_t NowMs() const { return clock_.elapsed(); }

  ServiceState& state_;
  FeedTimings timings_;
  CameFromPeer cameFromPeer_;
  std::vector<std::unique_ptr<Peer>> peers_;
  QElapsedTimer clock_;
  QTimer scanTimer_;
  QTimer workTimer_;
  std::optional<Sliced<FeedScanPass>> scan_;
  FeedScanStamps stamps_;
  bool collecting_ = false;                    // the running scan collects every Message-ID held
  std::unordered_set<std::string> present_;    // what that scan found
  std::size_t articlesHeld_ = 0;               // the articles the last full scan found
};

}  // namespace drav
