// Tests of the settings dialog with the main window that applies it, on 127.0.0.1 and a temporary
// settings store: Ok with and without a new port, Save, closing without either, the three
// encodings, the gate address check and the key filters.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <tuple>

#include "desktop/main_window.h"
#include "service/news_service.h"
#include "desktop/settings_dialog.h"
#include "UiTestSupport.h"
#include "qt/LoopbackReader.h"
#include "service/config_store.h"
#include "core/settings.h"

namespace drav {

namespace {

// Answers the next modal message box with its OK button and keeps its text.
class MessageBoxAnswer : public QObject {
 public:
  MessageBoxAnswer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text = box->text();
      box->accept();
      timer_.stop();
    });
    timer_.start();
  }
  QString text;

 private:
  QTimer timer_;
};

// All the settings, to compare records as a whole.
auto Fields(const SettingsRecord& r) {
  return std::tie(r.UseFQDN, r.Encoding, r.AreasBbsPath, r.WorkPath, r.MailerInbound, r.Port, r.FidoAddress,
                  r.PktAddress, r.AllowAddrMask, r.DenyAddrMask, r.PostAddrMask, r.PostFlag, r.IdleTimeout,
                  r.UsersFile, r.TlsCertificate, r.TlsKey, r.TlsPort, r.UucpGateAddress, r.FirstCommandTimeout,
                  r.ConnectionsPerAddress, r.Slots, r.GroupNames, r.GroupPrefix, r.LosslessArticles, r.Flowed,
                  r.FtnQuotes, r.AnonymousRead, r.AnonymousPost, r.PostsPerMinute, r.PostsPerHour, r.NetmailArea,
                  r.NetmailGroup, r.FeedTo, r.FeedScanSeconds, r.FeedPeers, r.FeedHistoryDays);
}

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SettingsDialog> dialog_;

  NewsService& Service() { return window_->Service(); }

  // Shows the dialog on a copy of the settings in force, as the Preferences menu does.
  void ShowDialog() {
    dialog_->Edit(Service().Settings(), Service().Port());
    dialog_->show();
    QVERIFY(dialog_->isVisible());
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    uitest::UseConfigDirectory(config_);
  }

  void init() {
    SettingsRecord settings;
    settings.Port = std::string(1, '0');  // built so, as GCC 12 warns falsely on the literal
    settings.FidoAddress = "2:5020/1";
    settings.PktAddress = "2:5020/2";
    settings.UucpGateAddress = "2:5020/3";
    settings.WorkPath = config_.path().toStdString() + "/";
    SaveSettings(settings);
    window_ = std::make_unique<MainWindow>();
    QVERIFY(Service().Listening());
    dialog_ = std::make_unique<SettingsDialog>();
    window_->SetWindows({dialog_.get(), nullptr, nullptr, nullptr});
  }

  void cleanup() {
    dialog_.reset();
    window_.reset();
  }

  void showsTheSettingsAndTheListenersPort() {
    ShowDialog();
    QCOMPARE(dialog_->tabs->currentWidget(), dialog_->generalPage);
    QCOMPARE(dialog_->tabs->tabText(0), QStringLiteral("Networking"));
    QCOMPARE(dialog_->tabs->tabText(1), QStringLiteral("General"));
    QCOMPARE(dialog_->portEdit->text(), QStringLiteral("0"));
    QCOMPARE(dialog_->gateAddressEdit->text(), QStringLiteral("2:5020/1"));
    QCOMPARE(dialog_->pktAddressEdit->text(), QStringLiteral("2:5020/2"));
    QCOMPARE(dialog_->uucpGateAddressEdit->text(), QStringLiteral("2:5020/3"));
    QCOMPARE(dialog_->allowMaskEdit->text(), QStringLiteral("*"));
    QCOMPARE(dialog_->postMaskEdit->text(), QStringLiteral("localhost"));
    QVERIFY(dialog_->koi8Choice->isChecked());
    QVERIFY(!dialog_->utf8Choice->isChecked());
    QVERIFY(dialog_->fqdnMaskChoice->isChecked());
    QVERIFY(dialog_->losslessChoice->isChecked());
    QVERIFY(!dialog_->flowedChoice->isChecked());
    QCOMPARE(dialog_->idleTimeoutEdit->value(), 600);
    QCOMPARE(dialog_->idleTimeoutEdit->text(), QStringLiteral("600 s"));
    QCOMPARE(dialog_->usersFileEdit->text(), QString());
    QCOMPARE(dialog_->tlsCertificateEdit->text(), QString());
    QCOMPARE(dialog_->tlsKeyEdit->text(), QString());
    QCOMPARE(dialog_->tlsPortEdit->text(), QStringLiteral("563"));
    QVERIFY(!dialog_->lowerGroupNamesCheck->isChecked());
    QCOMPARE(dialog_->groupPrefixEdit->text(), QString());
    QVERIFY(!dialog_->ftnQuotesChoice->isChecked());
    QCOMPARE(dialog_->anonymousReadEdit->text(), QStringLiteral("*"));
    QCOMPARE(dialog_->anonymousPostEdit->text(), QStringLiteral("*"));
    QCOMPARE(dialog_->postsPerMinuteEdit->value(), 10);
    QCOMPARE(dialog_->postsPerHourEdit->value(), 60);
    QCOMPARE(dialog_->netmailAreaEdit->text(), QString());
    QCOMPARE(dialog_->netmailGroupEdit->text(), QStringLiteral("NETMAIL"));
    // Filling the fields is no change: Save stays disabled until the operator edits.
    QVERIFY(!dialog_->saveButton->isEnabled());
    dialog_->denyMaskEdit->setText(QStringLiteral("10.*"));
    QVERIFY(dialog_->saveButton->isEnabled());
  }

  void okWithANewPortMovesTheListener() {
    LoopbackReader reader(Service().ListeningPort());
    QVERIFY(reader.Greeted());
    const QString newPort = QString::number(uitest::FreePort());
    ShowDialog();
    dialog_->portEdit->setText(newPort);
    dialog_->pktAddressEdit->setText(QStringLiteral("2:5020/77"));
    dialog_->windowsChoice->setChecked(true);
    dialog_->okButton->click();

    QVERIFY(!dialog_->isVisible());
    QVERIFY(reader.WaitForEnd());
    QVERIFY(Service().Listening());
    QCOMPARE(Service().Port(), newPort);
    QCOMPARE(QString::number(Service().ListeningPort()), newPort);
    for (const Session& slot : Service().Slots()) QVERIFY(!slot.Connected);
    LoopbackReader moved(newPort.toUShort());
    QVERIFY(moved.Greeted());
    QCOMPARE(QString::fromStdString(Service().Settings().Port), newPort);
    QVERIFY(Service().Settings().Encoding == ArticleEncoding::Win1251);
    // Ok leaves the packet origination address and the stored settings alone.
    QCOMPARE(Service().Settings().PktAddress, std::string("2:5020/2"));
    QCOMPARE(uitest::StoredSetting("Port"), QStringLiteral("0"));
  }

  void okWithANewPortStartsAStoppedService() {
    Service().Stop();
    const QString newPort = QString::number(uitest::FreePort());
    ShowDialog();
    dialog_->portEdit->setText(newPort);
    dialog_->okButton->click();
    QVERIFY(Service().Listening());
    LoopbackReader reader(newPort.toUShort());
    QVERIFY(reader.Greeted());
  }

  void okWithTheSamePortKeepsConnections() {
    LoopbackReader reader(Service().ListeningPort());
    QVERIFY(reader.Greeted());
    QTRY_VERIFY(Service().Slots()[0].Connected);
    ShowDialog();
    dialog_->allowMaskEdit->setText(QStringLiteral("127.*"));
    dialog_->denyMaskEdit->setText(QString());
    dialog_->workPathEdit->setText(QStringLiteral("work"));
    dialog_->gateAddressEdit->setText(QStringLiteral("2:5020/9"));
    dialog_->ipMaskChoice->setChecked(true);
    dialog_->okButton->click();

    QVERIFY(!dialog_->isVisible());
    QCOMPARE(Service().Settings().AllowAddrMask, std::string("127.*"));
    QCOMPARE(Service().Settings().DenyAddrMask, std::string());
    QCOMPARE(Service().Settings().WorkPath, std::string("work"));
    QCOMPARE(Service().Settings().FidoAddress, std::string("2:5020/9"));
    QVERIFY(!Service().Settings().UseFQDN);
    // The first reader is still served, and a second one is accepted on the same listener.
    reader.Send("FROBNICATE");
    QVERIFY(reader.ReadLine().startsWith("500"));
    LoopbackReader second(Service().ListeningPort());
    QVERIFY(second.Greeted());
    QVERIFY(Service().Slots()[0].Connected);
  }

  void saveStoresEverythingAndKeepsTheListener() {
    const quint16 listening = Service().ListeningPort();
    const QString newPort = QString::number(uitest::FreePort());
    ShowDialog();
    dialog_->portEdit->setText(newPort);
    dialog_->gateAddressEdit->setText(QStringLiteral("2:5020/44"));
    dialog_->pktAddressEdit->clear();
    dialog_->uucpGateAddressEdit->clear();
    dialog_->lowerGroupNamesCheck->click();
    dialog_->groupPrefixEdit->setText(QStringLiteral("ftn."));
    QVERIFY(dialog_->saveButton->isEnabled());
    dialog_->saveButton->click();

    QVERIFY(dialog_->isVisible());
    QVERIFY(!dialog_->saveButton->isEnabled());
    QCOMPARE(dialog_->pktAddressEdit->text(), QString());
    QCOMPARE(Service().Settings().FidoAddress, std::string("2:5020/44"));
    QCOMPARE(Service().Settings().PktAddress, std::string("2:5020/44"));
    QCOMPARE(uitest::StoredSetting("PktAddress"), QStringLiteral("2:5020/44"));
    QCOMPARE(uitest::StoredSetting("FidoAddress"), QStringLiteral("2:5020/44"));
    // An empty UUCP gateway is the gate itself.
    QCOMPARE(Service().Settings().UucpGateAddress, std::string("2:5020/44"));
    QCOMPARE(uitest::StoredSetting("UucpGateAddress"), QStringLiteral("2:5020/44"));
    QCOMPARE(uitest::StoredSetting("Port"), newPort);
    QCOMPARE(Service().ListeningPort(), listening);
    QCOMPARE(uitest::StoredSetting("IdleTimeout"), QStringLiteral("600"));
    QCOMPARE(uitest::StoredSetting("TlsPort"), QStringLiteral("563"));
    QCOMPARE(uitest::StoredSetting("Slots"), QStringLiteral("8"));
    QCOMPARE(uitest::StoredSetting("ConnectionsPerAddress"), QStringLiteral("4"));
    QCOMPARE(uitest::StoredSetting("FirstCommandTimeout"), QStringLiteral("30"));
    QCOMPARE(uitest::StoredSetting("GroupNames"), QStringLiteral("lower"));
    QCOMPARE(uitest::StoredSetting("GroupPrefix"), QStringLiteral("ftn."));

    // The next showing shows the port the listener still has.
    dialog_->hide();
    ShowDialog();
    QCOMPARE(dialog_->portEdit->text(), QStringLiteral("0"));
  }

  void okPutsTheEditedCopyInForceWhole() {
    SettingsRecord expected = Service().Settings();
    ShowDialog();
    dialog_->areasBbsPathEdit->setText(QStringLiteral("/srv/fido/areas.bbs"));
    dialog_->mailerInboundEdit->setText(QStringLiteral("/srv/fido/in/"));
    dialog_->denyMaskEdit->setText(QStringLiteral("10.*"));
    dialog_->postMaskEdit->setText(QStringLiteral("*.example.org"));
    dialog_->postingFlagEdit->setText(QStringLiteral("/srv/fido/posted.flg"));
    dialog_->pktAddressEdit->setText(QStringLiteral("2:5020/3"));
    dialog_->utf8Choice->setChecked(true);
    dialog_->losslessChoice->setChecked(false);
    dialog_->flowedChoice->setChecked(true);
    dialog_->idleTimeoutEdit->setValue(0);
    QCOMPARE(dialog_->idleTimeoutEdit->text(), QStringLiteral("off"));
    dialog_->usersFileEdit->setText(QStringLiteral("/etc/drav/users"));
    dialog_->tlsCertificateEdit->setText(QStringLiteral("/etc/drav/cert.pem"));
    dialog_->tlsKeyEdit->setText(QStringLiteral("/etc/drav/key.pem"));
    dialog_->tlsPortEdit->clear();
    dialog_->firstCommandTimeoutEdit->setValue(5);
    dialog_->slotsEdit->setValue(2000);
    QCOMPARE(dialog_->slotsEdit->value(), MaxSlots);
    dialog_->connectionsPerAddressEdit->setValue(0);
    QCOMPARE(dialog_->connectionsPerAddressEdit->text(), QStringLiteral("no limit"));
    dialog_->lowerGroupNamesCheck->setChecked(true);
    dialog_->groupPrefixEdit->setText(QStringLiteral("fido."));
    dialog_->ftnQuotesChoice->setChecked(true);
    dialog_->anonymousReadEdit->setText(QStringLiteral("*,!LOCAL.*"));
    dialog_->anonymousPostEdit->clear();
    dialog_->postsPerMinuteEdit->setValue(0);
    QCOMPARE(dialog_->postsPerMinuteEdit->text(), QStringLiteral("no limit"));
    dialog_->postsPerHourEdit->setValue(30);
    dialog_->netmailAreaEdit->setText(QStringLiteral("!/srv/fido/netmail"));
    // The group's name takes only what a newsgroup name holds: the blank is refused.
    QTest::keyClicks(dialog_->netmailGroupEdit, QStringLiteral(".MY MAIL"));
    QCOMPARE(dialog_->netmailGroupEdit->text(), QStringLiteral("NETMAIL.MYMAIL"));
    expected.NetmailArea = "!/srv/fido/netmail";
    expected.NetmailGroup = "NETMAIL.MYMAIL";
    dialog_->feedToEdit->setText(QStringLiteral("[::1]:1119 user=gate password=/etc/drav/feed.pass"));
    dialog_->feedScanSecondsEdit->setValue(0);
    QCOMPARE(dialog_->feedScanSecondsEdit->value(), 1);
    expected.FeedTo = "[::1]:1119 user=gate password=/etc/drav/feed.pass";
    expected.FeedScanSeconds = 1;
    dialog_->feedPeersEdit->setText(QStringLiteral("news.example.org;192.0.2.*"));
    dialog_->feedHistoryDaysEdit->setValue(0);
    QCOMPARE(dialog_->feedHistoryDaysEdit->value(), 1);
    expected.FeedPeers = "news.example.org;192.0.2.*";
    expected.FeedHistoryDays = 1;
    expected.FtnQuotes = true;
    expected.AnonymousRead = "*,!LOCAL.*";
    expected.AnonymousPost = "";
    expected.PostsPerMinute = 0;
    expected.PostsPerHour = 30;
    expected.GroupNames = GroupNameForm::Lower;
    expected.GroupPrefix = "fido.";
    expected.FirstCommandTimeout = 5;
    expected.Slots = MaxSlots;
    expected.ConnectionsPerAddress = 0;
    expected.AreasBbsPath = "/srv/fido/areas.bbs";
    expected.MailerInbound = "/srv/fido/in/";
    expected.DenyAddrMask = "10.*";
    expected.PostAddrMask = "*.example.org";
    expected.PostFlag = "/srv/fido/posted.flg";
    expected.Encoding = ArticleEncoding::Utf8;
    expected.LosslessArticles = false;
    expected.Flowed = true;
    expected.IdleTimeout = 0;
    expected.UsersFile = "/etc/drav/users";
    expected.TlsCertificate = "/etc/drav/cert.pem";
    expected.TlsKey = "/etc/drav/key.pem";
    expected.TlsPort = "";
    // Editing writes nothing in force until Ok.
    QVERIFY(Fields(Service().Settings()) != Fields(expected));
    dialog_->okButton->click();
    QVERIFY(Fields(Service().Settings()) == Fields(expected));
  }

  void closingWithoutOkOrSaveChangesNothing() {
    const SettingsRecord before = Service().Settings();
    const quint16 listening = Service().ListeningPort();
    ShowDialog();
    dialog_->portEdit->setText(QString::number(uitest::FreePort()));
    dialog_->gateAddressEdit->setText(QStringLiteral("2:5020/66"));
    dialog_->pktAddressEdit->setText(QStringLiteral("2:5020/67"));
    dialog_->allowMaskEdit->setText(QStringLiteral("10.*"));
    dialog_->areasBbsPathEdit->setText(QStringLiteral("elsewhere.bbs"));
    dialog_->ipMaskChoice->setChecked(true);
    dialog_->windowsChoice->setChecked(true);
    dialog_->idleTimeoutEdit->setValue(5);
    dialog_->tlsPortEdit->setText(QStringLiteral("8563"));
    dialog_->reject();

    QVERIFY(!dialog_->isVisible());
    QVERIFY(Fields(Service().Settings()) == Fields(before));
    QCOMPARE(Service().ListeningPort(), listening);
    QCOMPARE(uitest::StoredSetting("FidoAddress"), QStringLiteral("2:5020/1"));
    QCOMPARE(uitest::StoredSetting("AllowAddrMask"), QStringLiteral("*"));
    // The next showing starts again from the settings in force.
    ShowDialog();
    QCOMPARE(dialog_->gateAddressEdit->text(), QStringLiteral("2:5020/1"));
    QVERIFY(dialog_->koi8Choice->isChecked());
  }

  // Each encoding shows as its choice, and the choice clicked is the encoding put in force
  // and stored under its name.
  void encodingChoices_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("stored");
    QTest::newRow("KOI8-R") << static_cast<int>(ArticleEncoding::Koi8R) << 0 << "KOI";
    QTest::newRow("Windows-1251") << static_cast<int>(ArticleEncoding::Win1251) << 1 << "WIN";
    QTest::newRow("UTF-8") << static_cast<int>(ArticleEncoding::Utf8) << 2 << "UTF8";
  }

  void encodingChoices() {
    QFETCH(int, encoding);
    QFETCH(int, choice);
    QFETCH(QString, stored);
    const auto chosen = static_cast<ArticleEncoding>(encoding);
    QRadioButton* const choices[] = {dialog_->koi8Choice, dialog_->windowsChoice, dialog_->utf8Choice};
    SettingsRecord settings = Service().Settings();
    settings.Encoding = chosen;
    Service().ApplySettings(settings);
    ShowDialog();
    for (int i = 0; i < 3; ++i) QCOMPARE(choices[i]->isChecked(), i == choice);
    dialog_->hide();

    settings.Encoding = chosen == ArticleEncoding::Koi8R ? ArticleEncoding::Utf8 : ArticleEncoding::Koi8R;
    Service().ApplySettings(settings);
    ShowDialog();
    choices[choice]->click();
    QVERIFY(dialog_->saveButton->isEnabled());
    dialog_->saveButton->click();
    QVERIFY(Service().Settings().Encoding == chosen);
    QCOMPARE(uitest::StoredSetting("Encoding"), stored);
  }

  void emptyGateAddressIsRefused_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("Ok") << false;
    QTest::newRow("Save") << true;
  }

  void emptyGateAddressIsRefused() {
    QFETCH(bool, save);
    ShowDialog();
    dialog_->gateAddressEdit->clear();
    dialog_->allowMaskEdit->setText(QStringLiteral("nobody"));
    MessageBoxAnswer answer;
    (save ? dialog_->saveButton : dialog_->okButton)->click();

    QCOMPARE(answer.text, QStringLiteral("Fido address field can't be empty"));
    QVERIFY(dialog_->isVisible());
    QCOMPARE(Service().Settings().FidoAddress, std::string("2:5020/1"));
    QCOMPARE(Service().Settings().AllowAddrMask, std::string("*"));
    QCOMPARE(uitest::StoredSetting("FidoAddress"), QStringLiteral("2:5020/1"));
    QVERIFY(dialog_->saveButton->isEnabled());
  }

  void keyFilters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("port takes digits") << "portEdit" << "1a1-9 x" << "119";
    QTest::newRow("port refuses address signs") << "portEdit" << "2:5020/1.5" << "2502015";
    QTest::newRow("TLS port takes digits") << "tlsPortEdit" << "5x6-3" << "563";
    QTest::newRow("gate address") << "gateAddressEdit" << "2:50x20/1.5 Z" << "2:5020/1.5";
    QTest::newRow("pkt address") << "pktAddressEdit" << "2:5020/abc1;" << "2:5020/1";
    QTest::newRow("UUCP gateway address") << "uucpGateAddressEdit" << "2:5020/q1.9" << "2:5020/1.9";
    QTest::newRow("group prefix") << "groupPrefixEdit" << ".fi do!.ru..x*" << "fido.ru.x";
  }

  void keyFilters() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ShowDialog();
    QLineEdit* edit = field == "portEdit"          ? dialog_->portEdit
                      : field == "tlsPortEdit"     ? dialog_->tlsPortEdit
                      : field == "gateAddressEdit" ? dialog_->gateAddressEdit
                      : field == "pktAddressEdit"  ? dialog_->pktAddressEdit
                      : field == "groupPrefixEdit" ? dialog_->groupPrefixEdit
                                                   : dialog_->uucpGateAddressEdit;
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), expected);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), expected.chopped(1));
  }

  void directoriesBecomeAbsoluteWhenLeft() {
    ShowDialog();
    dialog_->workPathEdit->setText(QStringLiteral("spool/../inbound"));
    dialog_->mailerInboundEdit->setText(QString());
    QFocusEvent leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(dialog_->workPathEdit, &leave);
    QCoreApplication::sendEvent(dialog_->mailerInboundEdit, &leave);
    QCOMPARE(dialog_->workPathEdit->text(), QDir::current().filePath(QStringLiteral("inbound")) + QStringLiteral("/"));
    QCOMPARE(dialog_->mailerInboundEdit->text(), QString());
  }
};

}  // namespace drav

QTEST_MAIN(drav::SettingsDialogTest)
#include "settings_test.moc"
