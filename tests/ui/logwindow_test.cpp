// Tests of the log window: Statistics > Log opens it, and it shows the service's lines with
// their time stamps, from the start line on, and a newsreader's connection as it comes.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "UiTestSupport.h"
#include "core/settings.h"
#include "desktop/log_window.h"
#include "desktop/main_window.h"
#include "qt/LoopbackReader.h"
#include "service/config_store.h"
#include "service/news_service.h"

namespace drav {

class LogWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;

  static QStringList ShownLines(const MainWindow& form) {
    return form.logWindow->logLines->toPlainText().split('\n', Qt::SkipEmptyParts);
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    uitest::UseConfigDirectory(config_);
    const QString areasFile = config_.filePath(QStringLiteral("areas.bbs"));
    QFile areas(areasFile);
    QVERIFY(areas.open(QIODevice::WriteOnly));
    SettingsRecord settings;
    settings.Port = std::string(1, '0');  // the system's pick; built so, as GCC 12 warns falsely
    settings.AreasBbsPath = areasFile.toStdString();
    settings.FidoAddress = "2:5020/1";
    SaveSettings(settings);
  }

  void logMenuShowsTheServiceLines() {
    MainWindow form;
    form.show();
    QVERIFY(form.Service().Listening());
    QCOMPARE(form.logAction->text(), QStringLiteral("Log"));
    QVERIFY(!form.logWindow->isVisible());
    form.logAction->trigger();
    QVERIFY(form.logWindow->isVisible());

    const QString port = QString::number(form.Service().ListeningPort());
    const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) )"));
    QStringList lines = ShownLines(form);
    QVERIFY2(!lines.isEmpty(), "no line shown");
    QVERIFY2(stamped.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QVERIFY2(lines.first().endsWith(QStringLiteral(" start: port ") + port + QStringLiteral(", 0 areas")),
             qPrintable(lines.first()));

    LoopbackReader reader(form.Service().ListeningPort());
    QVERIFY(reader.ReadLines(1));
    QTRY_VERIFY_WITH_TIMEOUT(ShownLines(form).last().contains(QStringLiteral("connection accepted: slot 1, peer ")),
                             uitest::DeadlineMs);
  }
};

}  // namespace drav

QTEST_MAIN(drav::LogWindowTest)
#include "logwindow_test.moc"
