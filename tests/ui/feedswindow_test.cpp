// Tests of the feeds window: Statistics > Feeds opens it, and it shows each peer of FeedTo
// as the service's feed has it now: a peer that is down waits to retry with its backlog.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTest>

#include "UiTestSupport.h"
#include "core/settings.h"
#include "desktop/feeds_window.h"
#include "desktop/main_window.h"
#include "service/config_store.h"
#include "service/news_service.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/JamWriter.h"

namespace drav {

// Checks the feeds window at two depths: the texts of a row are computed from a hand-filled
// FeedStatus, and a real MainWindow is run with a peer address on which this test opens no socket.
// initTestCase writes a JAM base, the areas file naming it and the stored settings before a window
// is built, as the window's service starts from that store. The port chosen there stays in
// peerPort_, from which the second test builds the row it expects.
class FeedsWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  quint16 peerPort_ = 0;

  // A missing item reads as an empty string, so the list has one entry per column and can be
  // compared whole.
  static QStringList Row(const MainWindow& form, int row) {
    QStringList cells;
    for (int column = 0; column < form.feedsWindow->feedLines->columnCount(); ++column) {
      const QTableWidgetItem* item = form.feedsWindow->feedLines->item(row, column);
      cells << (item ? item->text() : QString());
    }
    return cells;
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    uitest::UseConfigDirectory(config_);
    const std::string base = config_.filePath(QStringLiteral("feed")).toStdString();
    fixtures::FixtureMessage first, second;
    first.Subject = "one";
    first.MsgId = "2:5020/1 00000001";
    second.Subject = "two";
    second.MsgId = "2:5020/1 00000002";
    QVERIFY(fixtures::WriteJamBase(base, {first, second}));
    const std::string areasFile = config_.filePath(QStringLiteral("areas.bbs")).toStdString();
    QVERIFY(fixtures::WriteAreasBbs(areasFile, {{'!', base, "FEED.AREA", "2:5020/1"}}));
    peerPort_ = uitest::FreePort();
    SettingsRecord settings;
    settings.Port = std::string(1, '0');
    settings.AreasBbsPath = areasFile;
    settings.WorkPath = config_.path().toStdString();
    settings.FidoAddress = "2:5020/1";
    settings.FeedTo = "127.0.0.1:" + std::to_string(peerPort_);
    settings.FeedScanSeconds = 1;  // the base, just written, is fed once it stands still
    SaveSettings(settings);
  }

  void rowTextsTellTheStateTheAnswerAndTheCounts() {
    FeedStatus status;
    status.peer = "[::1]:119";
    status.state = FeedState::Streaming;
    status.lastAnswer = "239 <a@b>";
    status.offered = 5;
    status.accepted = 3;
    status.refused = 1;
    status.backlog = 2;
    // The order is peer, state, last answer, offered, accepted, refused, backlog; the four counts
    // all differ, so two swapped columns would fail.
    QCOMPARE(FeedRowTexts(status), (QStringList{"[::1]:119", "streaming", "239 <a@b>", "5", "3", "1", "2"}));
    status.state = FeedState::Idle;
    QCOMPARE(FeedRowTexts(status)[1], QStringLiteral("idle"));
    // A retry time that is set changes the text of an idle peer, while its state stays Idle.
    status.retryAtMs = 1000;
    QCOMPARE(FeedRowTexts(status)[1], QStringLiteral("waiting to retry"));
  }

  void feedsMenuShowsAPeerThatIsDownWithItsBacklog() {
    MainWindow form;
    form.show();
    QVERIFY(form.Service().Listening());
    QCOMPARE(form.feedsAction->text(), QStringLiteral("Feeds"));
    QVERIFY(!form.feedsWindow->isVisible());
    form.feedsAction->trigger();
    QVERIFY(form.feedsWindow->isVisible());
    QCOMPARE(form.feedsWindow->feedLines->horizontalHeaderItem(2)->text(), QStringLiteral("Last answer"));
    const QString peer = QStringLiteral("127.0.0.1:") + QString::number(peerPort_);
    // The scan runs on its own time, so the row is polled. The backlog of 2 is the two messages of
    // the base; the answer is empty and the counts are 0 as the peer never answered.
    QTRY_VERIFY_WITH_TIMEOUT(form.feedsWindow->feedLines->rowCount() == 1 &&
                                 Row(form, 0) == (QStringList{peer, "waiting to retry", "", "0", "0", "0", "2"}),
                             uitest::DeadlineMs);
  }
};

}  // namespace drav

QTEST_MAIN(drav::FeedsWindowTest)
#include "feedswindow_test.moc"
