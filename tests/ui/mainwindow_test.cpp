// Tests of the main window over real connections on 127.0.0.1: lamps and grid following the
// slots, selection, hover, Disconnect, Stop, Start and Restart, errors (also an unreadable
// areas file and a certificate that cannot load), and minimising.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "desktop/main_window.h"
#include "service/news_service.h"
#include "desktop/settings_dialog.h"
#include "desktop/slot_lamp.h"
#include "UiTestSupport.h"
#include "qt/LoopbackReader.h"
#include "service/config_store.h"
#include "core/settings.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"

namespace drav {

namespace {

const QColor Lime(0, 255, 0);
const QColor Maroon(128, 0, 0);
const QColor Yellow(255, 255, 0);
const QColor Aqua(0, 255, 255);
const QColor Red(255, 0, 0);
const QColor Gray(128, 128, 128);

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  std::unique_ptr<MainWindow> form_;

  quint16 Port() { return form_->Service().ListeningPort(); }
  const Session& Slot(int slotNo) { return form_->Service().Slots()[slotNo - 1]; }
  QColor Fill(int lamp) const { return form_->lamps[lamp - 1]->Fill(); }
  QColor Outline(int lamp) const { return form_->lamps[lamp - 1]->Outline(); }
  QString Cell(int row) const { return form_->connectionGrid->item(row, 1)->text(); }
  QString Panel(int panel) const { return form_->statusPanels[panel]->text(); }
  QString ReadableAreasFile() const { return config_.filePath(QStringLiteral("areas.bbs")); }

  // Stores the settings every window of the suite starts with, naming the given areas file.
  static void StoreSettings(const QString& areasFile) {
    // Port 0: the system picks a free port each time the listener opens.
    SettingsRecord settings;
    settings.Port = std::string(1, '0');  // built so, as GCC 12 warns falsely on the literal
    settings.AreasBbsPath = areasFile.toStdString();
    settings.FidoAddress = "2:5020/1";
    SaveSettings(settings);
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    uitest::UseConfigDirectory(config_);
    QFile areas(ReadableAreasFile());
    QVERIFY(areas.open(QIODevice::WriteOnly));
    StoreSettings(ReadableAreasFile());
  }

  void init() {
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(form_->Service().Listening());
  }

  void cleanup() { form_.reset(); }

  void startsListeningWithFreeLamps() {
    QVERIFY(!form_->startAction->isEnabled());
    QVERIFY(form_->stopAction->isEnabled());
    QCOMPARE(form_->refreshTimer->interval(), 100);
    QVERIFY(form_->refreshTimer->isActive());
    QCOMPARE(Panel(0), QStringLiteral("1"));
    QCOMPARE(form_->connectionGrid->item(0, 0)->text(), QStringLiteral("Group:"));
    QCOMPARE(form_->connectionGrid->item(1, 0)->text(), QStringLiteral("Last command:"));
    QCOMPARE(form_->connectionGrid->item(2, 0)->text(), QStringLiteral("User's IP:"));
    QTRY_COMPARE(Outline(1), Red);
    for (int lamp = 1; lamp <= 8; ++lamp) {
      QCOMPARE(Fill(lamp), Maroon);
      if (lamp > 1) QCOMPARE(Outline(lamp), Gray);
      QCOMPARE(form_->lamps[lamp - 1]->geometry(), QRect(5 + 23 * (lamp - 1), 4, 20, 11));
    }
  }

  void lampsFollowConnections() {
    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    LoopbackReader second(Port());
    QVERIFY(second.Greeted());
    QTRY_COMPARE(Fill(1), Lime);
    QTRY_COMPARE(Fill(2), Lime);
    QCOMPARE(Fill(3), Maroon);
    QTRY_VERIFY(Cell(2).startsWith(QStringLiteral("127.0.0.1 ")));

    first.Send("FROBNICATE");
    QCOMPARE(first.ReadLine().left(4), QByteArray("500 "));
    QTRY_COMPARE(Cell(1), QStringLiteral("FROBNICATE"));
    // The peer closes: the lamp goes out at once; a freed slot has no last command.
    first.Send("QUIT");
    QVERIFY(first.ReadLine().startsWith("205"));
    QVERIFY(first.WaitForEnd());
    QTRY_COMPARE(Fill(1), Maroon);
    QCOMPARE(Fill(2), Lime);
    QTRY_COMPARE(Cell(1), QString());
    QVERIFY(Cell(2).startsWith(QStringLiteral("127.0.0.1 ")));
  }

  // A lamp for each slot the setting offers, in rows that scroll; a slot beyond a lowered
  // setting keeps its lamp while it serves.
  void lampsFollowTheSlotsSetting() {
    SettingsRecord settings = form_->Service().Settings();
    settings.Slots = 100;
    form_->ApplySettings(settings);
    QTRY_COMPARE(form_->lamps.size(), std::size_t{100});
    QCOMPARE(form_->lamps[12]->geometry(), QRect(5 + 23 * 12, 4, 20, 11));
    QCOMPARE(form_->lamps[13]->geometry(), QRect(5, 18, 20, 11));
    QCOMPARE(form_->lamps[99]->geometry(), QRect(5 + 23 * 8, 4 + 14 * 7, 20, 11));
    QTRY_VERIFY(form_->lampScroller->verticalScrollBar()->maximum() > 0);
    QTest::mouseClick(form_->lamps[99], Qt::LeftButton);
    QCOMPARE(Panel(0), QStringLiteral("100"));
    QTRY_COMPARE(Outline(100), Red);
    QCOMPARE(Fill(100), Maroon);
    QCOMPARE(Cell(1), QString());

    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    LoopbackReader second(Port());
    QVERIFY(second.Greeted());
    LoopbackReader third(Port());
    QVERIFY(third.Greeted());
    third.Send("HELLO THERE");
    QVERIFY(third.ReadLine().startsWith("500"));
    settings.Slots = 2;
    form_->ApplySettings(settings);
    QTRY_COMPARE(form_->lamps.size(), std::size_t{3});
    QCOMPARE(form_->selectedSlot, 1);
    QTest::mouseClick(form_->lamps[2], Qt::LeftButton);
    QTRY_COMPARE(Cell(1), QStringLiteral("HELLO THERE"));
    QCOMPARE(Fill(3), Lime);
    form_->disconnectAction->trigger();
    QVERIFY(third.WaitForEnd());
    QTRY_COMPARE(form_->lamps.size(), std::size_t{2});
    QCOMPARE(form_->selectedSlot, 1);
  }

  void selectionAndDisconnect() {
    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    LoopbackReader second(Port());
    QVERIFY(second.Greeted());
    second.Send("HELLO THERE");
    QVERIFY(second.ReadLine().startsWith("500"));
    QTRY_COMPARE(Panel(0), QStringLiteral("2"));

    QTest::mouseClick(form_->lamps[4], Qt::LeftButton);
    QCOMPARE(form_->selectedSlot, 5);
    QCOMPARE(Panel(0), QStringLiteral("5"));
    QTRY_COMPARE(Outline(5), Red);
    QCOMPARE(Outline(1), Gray);

    QTest::mouseClick(form_->lamps[1], Qt::LeftButton);
    QCOMPARE(Panel(0), QStringLiteral("2"));
    QTRY_COMPARE(Cell(1), QStringLiteral("HELLO THERE"));
    QTRY_COMPARE(Outline(2), Red);
    QCOMPARE(Outline(5), Gray);

    form_->disconnectAction->trigger();
    QVERIFY(second.WaitForEnd());
    QTRY_COMPARE(Fill(2), Maroon);
    QVERIFY(first.Open());
    QVERIFY(Slot(1).Connected);
    QCOMPARE(Fill(1), Lime);

    // Disconnect on a free slot changes nothing.
    form_->disconnectAction->trigger();
    QVERIFY(Slot(1).Connected);
  }

  // The grid names the selected group by its served name, as the reader knows it.
  void gridShowsTheServedGroupName() {
    const std::string base = config_.filePath(QStringLiteral("rufido")).toStdString();
    QVERIFY(fixtures::WriteJamBase(base, fixtures::GenerateMessages(2, 1)));
    const QString areasFile = config_.filePath(QStringLiteral("named.bbs"));
    QFile areas(areasFile);
    QVERIFY(areas.open(QIODevice::WriteOnly));
    areas.write(QByteArray::fromStdString("!" + base + " RU.FIDO\r\n"));
    areas.close();
    form_.reset();
    SettingsRecord settings;
    settings.Port = std::string(1, '0');
    settings.AreasBbsPath = areasFile.toStdString();
    settings.GroupNames = GroupNameForm::Lower;
    settings.GroupPrefix = "fido.";
    SaveSettings(settings);
    form_ = std::make_unique<MainWindow>();
    StoreSettings(ReadableAreasFile());
    LoopbackReader reader(Port());
    QVERIFY(reader.Greeted());
    reader.Send("GROUP fido.ru.fido");
    QCOMPARE(reader.ReadLine(), QByteArray("211 2 1 2 fido.ru.fido"));
    QTRY_COMPARE(Cell(0), QStringLiteral("fido.ru.fido"));
    QCOMPARE(Slot(1).Group, std::string("RU.FIDO"));
  }

  void stopFreesEverySlotAndKeepsTheGrid() {
    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    LoopbackReader second(Port());
    QVERIFY(second.Greeted());
    first.Send("FROBNICATE");
    QVERIFY(first.ReadLine().startsWith("500"));
    QTRY_COMPARE(Cell(1), QStringLiteral("FROBNICATE"));
    const QString peer = Cell(2);
    const quint16 oldPort = Port();

    form_->stopAction->trigger();
    QVERIFY(form_->startAction->isEnabled());
    QVERIFY(!form_->stopAction->isEnabled());
    QVERIFY(first.WaitForEnd());
    QVERIFY(second.WaitForEnd());
    for (const Session& slot : form_->Service().Slots()) QVERIFY(!slot.Connected);
    QTRY_COMPARE(Fill(1), Maroon);
    QCOMPARE(Fill(2), Maroon);
    QCOMPARE(Cell(1), QStringLiteral("FROBNICATE"));
    QCOMPARE(Cell(2), peer);
    LoopbackReader refused(oldPort);
    QVERIFY(refused.Refused());

    form_->startAction->trigger();
    QVERIFY(!form_->startAction->isEnabled());
    QVERIFY(form_->stopAction->isEnabled());
    LoopbackReader again(Port());
    QVERIFY(again.Greeted());
    QTRY_COMPARE(Fill(1), Lime);
  }

  void restartEndsConnectionsAndAcceptsAgain() {
    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    QTRY_COMPARE(Fill(1), Lime);
    form_->restartAction->trigger();
    QVERIFY(!form_->startAction->isEnabled());
    QVERIFY(form_->stopAction->isEnabled());
    QVERIFY(first.WaitForEnd());
    QTRY_COMPARE(Fill(1), Maroon);
    // The window goes on painting through the pause; then the service listens again.
    QVERIFY(form_->refreshTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(form_->Service().Listening(), uitest::DeadlineMs);
    LoopbackReader again(Port());
    QVERIFY(again.Greeted());
    QTRY_COMPARE(Fill(1), Lime);
  }

  void hoverHighlightsForASecond() {
    LoopbackReader first(Port());
    QVERIFY(first.Greeted());
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The next refresh shows the hover (taken at once, well inside its second).
    QCoreApplication::sendEvent(form_->lamps[3], &move);
    form_->refreshView();
    QCOMPARE(Fill(4), Yellow);
    // One second after the last movement the lamp shows its slot again.
    QTRY_COMPARE(Fill(4), Maroon);

    QCoreApplication::sendEvent(form_->lamps[0], &move);
    form_->refreshView();
    QCOMPARE(Fill(1), Aqua);
    QCoreApplication::sendEvent(form_->lampScroller->widget(), &move);
    QTRY_COMPARE(Fill(1), Lime);
  }

  void errorsStandInTheStatusBarUntilClicked() {
    form_->Service().MoveToPort(QStringLiteral("no-such-service-name"));
    QVERIFY(!form_->Service().Listening());
    QVERIFY(!Panel(1).isEmpty());
    QTest::mouseClick(form_->statusBarWidget, Qt::LeftButton);
    QCOMPARE(Panel(1), QString());
  }

  void unreadableAreasFileStandsInTheStatusBar_data() {
    QTest::addColumn<QString>("areasFile");
    QTest::addColumn<QString>("statusText");
    const QString missing = config_.filePath(QStringLiteral("missing/areas.bbs"));
    const QString directory = config_.filePath(QStringLiteral("directory/areas.bbs"));
    QVERIFY(QDir().mkpath(directory));
    QTest::newRow("readable") << ReadableAreasFile() << QString();
    QTest::newRow("missing") << missing
                             << "cannot read areas file " + missing + ": No such file or directory";
    QTest::newRow("directory") << directory << "cannot read areas file " + directory + ": Is a directory";
  }

  void unreadableAreasFileStandsInTheStatusBar() {
    QFETCH(QString, areasFile);
    QFETCH(QString, statusText);
    form_.reset();
    StoreSettings(areasFile);
    form_ = std::make_unique<MainWindow>();
    StoreSettings(ReadableAreasFile());
    QVERIFY(form_->Service().Listening());
    QCOMPARE(Panel(1), statusText);
  }

  void certificateThatCannotLoadStandsInTheStatusBar() {
    const QString certificate = config_.filePath(QStringLiteral("not-a-certificate.pem"));
    QFile file(certificate);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no PEM here\n");
    file.close();
    form_.reset();
    SettingsRecord settings;
    settings.Port = std::string(1, '0');
    settings.AreasBbsPath = ReadableAreasFile().toStdString();
    settings.FidoAddress = "2:5020/1";
    settings.TlsCertificate = settings.TlsKey = certificate.toStdString();
    SaveSettings(settings);
    form_ = std::make_unique<MainWindow>();
    StoreSettings(ReadableAreasFile());
    // The window serves on, without TLS.
    QVERIFY(form_->Service().Listening());
    QVERIFY(!form_->Service().TlsReady());
    QCOMPARE(Panel(1), "cannot load TLS certificate " + certificate + ": no start line (Expecting: TRUSTED CERTIFICATE)");
  }

  void onTopKeepsTheWindowAbove() {
    form_->stayOnTopAction->trigger();
    QVERIFY(form_->stayOnTopAction->isChecked());
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form_->isVisible());
    form_->stayOnTopAction->trigger();
    QVERIFY(!form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  void okOnANewPortWhileStoppedShowsTheServiceRunning() {
    SettingsDialog settings(form_.get());
    form_->SetWindows({&settings, nullptr, nullptr, nullptr});
    form_->stopAction->trigger();
    const QString newPort = QString::number(uitest::FreePort());
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
      if (QApplication::activeModalWidget() != &settings) return;
      answer.stop();
      settings.portEdit->setText(newPort);
      settings.okButton->click();
    });
    answer.start();
    form_->preferencesAction->trigger();
    QVERIFY(form_->Service().Listening());
    QVERIFY(!form_->startAction->isEnabled());
    QVERIFY(form_->stopAction->isEnabled());
    LoopbackReader reader(newPort.toUShort());
    QVERIFY(reader.Greeted());
  }

  void trayHidesTheWindowUntilClicked() {
    form_->hideToTray();
    QVERIFY(!form_->isVisible());
    QVERIFY(form_->trayIcon->isVisible());
    form_->onTrayClicked();
    QVERIFY(form_->isVisible());
    QVERIFY(!form_->trayIcon->isVisible());
  }

  void withoutATrayTheWindowStaysInTheTaskBar() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a system tray");
    form_->hide();
    form_->ShowAtStart();
    QTRY_VERIFY(form_->isMinimized());
    QCoreApplication::processEvents();
    QVERIFY(form_->isVisible());
    QVERIFY(!form_->trayIcon->isVisible());
  }
};

}  // namespace drav

QTEST_MAIN(drav::MainWindowTest)
#include "mainwindow_test.moc"
