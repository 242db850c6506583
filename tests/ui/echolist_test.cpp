// Tests of the echo list window on real JAM and Squish bases in a temporary directory: the
// lines with and without counts, unreadable bases, the refresh on showing, and Close.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

#include "desktop/echo_list_dialog.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MsgDirWriter.h"
#include "tools/fixtures/SquishWriter.h"
#include "core/settings.h"

namespace drav {

class EchoListTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string areasBbs_;

  std::string Base(const char* name) const { return dir_.filePath(QLatin1String(name)).toStdString(); }

  QStringList Lines(const EchoListDialog& window) const {
    QStringList lines;
    for (int i = 0; i < window.areaLines->count(); ++i) lines << window.areaLines->item(i)->text();
    return lines;
  }

  void WriteAreas(bool withExtra) {
    std::vector<fixtures::AreaLine> areas = {
        {'!', Base("one"), "echo.one", "2:5020/1"},
        {'$', Base("two"), "ECHO.TWO", ""},
        {'!', Base("broken"), "BROKEN", ""},
        {'$', Base("long"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", ""},
        {0, Base("netmail"), "NETMAIL", ""},
    };
    if (withExtra) areas.push_back({'$', Base("two"), "ECHO.THREE", ""});
    QVERIFY(fixtures::WriteAreasBbs(areasBbs_, areas));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::WriteJamBase(Base("one"), fixtures::GenerateMessages(3, 1)));
    QVERIFY(fixtures::WriteSquishBase(Base("two"), fixtures::GenerateMessages(17, 2)));
    // A JAM base whose index is there but whose headers cannot be opened.
    QVERIFY(fixtures::WriteJamBase(Base("broken"), fixtures::GenerateMessages(2, 3)));
    QCOMPARE(std::remove((Base("broken") + ".jhr").c_str()), 0);
    QVERIFY(fixtures::WriteSquishBase(Base("long"), fixtures::GenerateMessages(5, 4)));
    const std::vector<fixtures::FixtureMessage> mail = fixtures::GenerateMessages(2, 5);
    QVERIFY(fixtures::WriteMsgDir(Base("netmail"), {{4, mail[0], true}, {9, mail[1], true}}));
    areasBbs_ = dir_.filePath(QStringLiteral("areas.bbs")).toStdString();
  }

  void init() { WriteAreas(false); }

  void linesWithoutCounts() {
    EchoListDialog window;
    window.SetAreasFile(areasBbs_);
    window.show();
    QCOMPARE(Lines(window), QStringList({"[J] ECHO.ONE", "[S] ECHO.TWO", "[J] BROKEN",
                                         "[S] ABCDEFGHIJKLMNOPQRSTUVWXYZ", "[M] NETMAIL"}));
  }

  void linesWithCounts() {
    EchoListDialog window;
    window.SetAreasFile(areasBbs_);
    window.show();
    window.showCountsCheck->setChecked(true);
    window.refreshButton->click();
    QCOMPARE(Lines(window), QStringList({"[J] ECHO.ONE" + QString(18, ' ') + "3",
                                         "[S] ECHO.TWO" + QString(18, ' ') + "17",
                                         "[J] BROKEN" + QString(20, ' ') + "-1",
                                         "[S] ABCDEFGHIJKLMNOPQRSTUVWXYZ5",
                                         "[M] NETMAIL" + QString(19, ' ') + "2"}));
  }

  // The list shows the served names the naming gives, with and without counts.
  void linesShowTheServedNames() {
    EchoListDialog window;
    window.SetAreasFile(areasBbs_, GroupNaming{GroupNameForm::Lower, "fido."});
    window.show();
    QCOMPARE(Lines(window), QStringList({"[J] fido.echo.one", "[S] fido.echo.two", "[J] fido.broken",
                                         "[S] fido.abcdefghijklmnopqrstuvwxyz", "[M] fido.netmail"}));
    window.showCountsCheck->setChecked(true);
    window.refreshButton->click();
    QCOMPARE(Lines(window).first(), "[J] fido.echo.one" + QString(13, ' ') + "3");
    window.SetAreasFile(areasBbs_, GroupNaming{GroupNameForm::Tags, "ftn."});
    window.refreshButton->click();
    QCOMPARE(Lines(window).at(3), QStringLiteral("[S] ftn.ABCDEFGHIJKLMNOPQRSTUVWXYZ5"));
  }

  void showingAgainRereadsTheAreasAndKeepsTheCheckBox() {
    EchoListDialog window;
    window.SetAreasFile(areasBbs_);
    window.show();
    window.showCountsCheck->setChecked(true);
    window.closeButton->click();
    QVERIFY(!window.isVisible());
    WriteAreas(true);
    window.show();
    QVERIFY(window.showCountsCheck->isChecked());
    QCOMPARE(window.areaLines->count(), 6);
    QCOMPARE(window.areaLines->item(5)->text(), "[S] ECHO.THREE" + QString(16, ' ') + "17");
  }

  void unreadableAreasBbsLeavesTheListEmpty() {
    EchoListDialog window;
    window.SetAreasFile(areasBbs_);
    window.show();
    QCOMPARE(window.areaLines->count(), 5);
    window.SetAreasFile(Base("missing.bbs"));
    window.refreshButton->click();
    QCOMPARE(window.areaLines->count(), 0);
  }
};

}  // namespace drav

QTEST_MAIN(drav::EchoListTest)
#include "echolist_test.moc"
