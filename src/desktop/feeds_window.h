// The feeds window: a line per peer of the outgoing feed, with where its conversation stands,
// the peer's last answer, the articles offered, accepted and refused, and the backlog.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "nntp/peer_feed.h"

class QPushButton;
class QTableWidget;
class QTimer;

namespace drav {

class NewsService;

// The cells of a peer's line, in the order of the columns.
QStringList FeedRowTexts(const FeedStatus& status);

class FeedsWindow : public QDialog {
  Q_OBJECT

 public:
  // How often the lines are read again while the window is shown.
  static constexpr int RefreshMs = 500;

  explicit FeedsWindow(NewsService& service, QWidget* parent = nullptr);
  // Shows the feeds as the service has them now.
  void Refresh();

  QTableWidget* feedLines = nullptr;
  QPushButton* closeButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  NewsService& service_;
  QTimer* refreshTimer_ = nullptr;
};

}  // namespace drav
