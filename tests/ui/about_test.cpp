// Tests of the about boxes: the program box's lines, the author box's links, their underline
// as the mouse moves, and the picture's animation ending where it began.
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "core/version.h"
#include "desktop/about_dialog.h"
#include "desktop/author_dialog.h"

namespace drav {

namespace {

void MoveOver(QWidget* widget) {
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
}

}  // namespace

class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void programBoxShowsProductAndVersion() {
    AboutDialog box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.productLabel->text(), QStringLiteral("Fido (jam/squish) -> NNTP gate"));
    QCOMPARE(box.versionLabel->text(), QStringLiteral("Version ") + QString::fromLatin1(drav::ReleaseText));
    QVERIFY(box.okButton->isDefault());
    box.show();
    box.okButton->click();
    QVERIFY(!box.isVisible());
  }

  void linksUnderlineUnderTheMouse() {
    AuthorDialog box;
    box.show();
    QCOMPARE(box.mailLink->text(), QStringLiteral("drav-dev@example.org"));
    QCOMPARE(box.webLink->text(), QString::fromLatin1(AuthorWebLink));
    MoveOver(&box);
    QVERIFY(!box.mailLink->font().underline());
    QVERIFY(!box.webLink->font().underline());
    MoveOver(box.mailLink);
    QVERIFY(box.mailLink->font().underline());
    MoveOver(box.webLink);
    QVERIFY(box.webLink->font().underline());
    MoveOver(&box);
    QVERIFY(!box.mailLink->font().underline());
    QVERIFY(!box.webLink->font().underline());
  }

  void pictureAnimationEndsWhereItBegan() {
    AuthorDialog box;
    box.show();
    const QRect start(2, 3, 80, 95);
    QCOMPARE(box.pictureLabel->geometry(), start);
    QTest::mouseClick(box.pictureLabel, Qt::LeftButton);
    QVERIFY(box.Animating());
    QTRY_VERIFY(box.pictureLabel->width() < 80);
    QTRY_VERIFY_WITH_TIMEOUT(!box.Animating(), 10000);
    QCOMPARE(box.pictureLabel->geometry(), start);
  }
};

}  // namespace drav

QTEST_MAIN(drav::AboutBoxTest)
#include "about_test.moc"
