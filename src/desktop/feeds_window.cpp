// The feeds window: a line per peer of the outgoing feed, with where its conversation stands,
// the peer's last answer, the articles offered, accepted and refused, and the backlog.
#include "desktop/feeds_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/placement.h"
#include "service/news_service.h"

namespace drav {

namespace {

const QStringList Captions = {QStringLiteral("Peer"),     QStringLiteral("State"),   QStringLiteral("Last answer"),
                              QStringLiteral("Offered"),  QStringLiteral("Accepted"), QStringLiteral("Refused"),
                              QStringLiteral("Backlog")};

}  // namespace

QStringList FeedRowTexts(const FeedStatus& status) {
  const QString state = status.state == FeedState::Idle && status.retryAtMs >= 0
                            ? QStringLiteral("waiting to retry")
                            : QString::fromLatin1(FeedStateName(status.state));
  return {QString::fromStdString(status.peer),
          state,
          QString::fromLocal8Bit(status.lastAnswer),
          QString::number(status.offered),
          QString::number(status.accepted),
          QString::number(status.refused),
          QString::number(status.backlog)};
}

FeedsWindow::FeedsWindow(NewsService& service, QWidget* parent) : QDialog(parent), service_(service) {
  setWindowTitle(QStringLiteral("Feeds"));
  UseDialogFrame(*this);

  feedLines = new QTableWidget(0, static_cast<int>(Captions.size()), this);
  feedLines->setHorizontalHeaderLabels(Captions);
  feedLines->verticalHeader()->hide();
  feedLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
  feedLines->setSelectionMode(QAbstractItemView::NoSelection);
  // The counts take what they need; the last answer, which names a Message-ID, the rest.
  feedLines->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  feedLines->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  feedLines->setWordWrap(false);
  feedLines->setMinimumSize(760, 160);

  closeButton = new QPushButton(QStringLiteral("Close"), this);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(feedLines);
  layout->addLayout(buttons);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(RefreshMs);
  connect(refreshTimer_, &QTimer::timeout, this, &FeedsWindow::Refresh);
  CentreOnScreen(*this);
}

void FeedsWindow::Refresh() {
  const std::vector<FeedStatus> statuses = service_.FeedStatuses();
  feedLines->setRowCount(static_cast<int>(statuses.size()));
  for (int row = 0; row < static_cast<int>(statuses.size()); ++row) {
    const QStringList texts = FeedRowTexts(statuses[static_cast<std::size_t>(row)]);
    for (int column = 0; column < texts.size(); ++column) {
      QTableWidgetItem* item = feedLines->item(row, column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        if (column >= 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        feedLines->setItem(row, column, item);
      }
      item->setText(texts[column]);
    }
  }
}

void FeedsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Refresh();
  refreshTimer_->start();
}

void FeedsWindow::hideEvent(QHideEvent* event) {
  refreshTimer_->stop();
  QDialog::hideEvent(event);
}

}  // namespace drav
