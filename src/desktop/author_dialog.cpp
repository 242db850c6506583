// The author box: a picture of the team behind DRAV, how to reach it by mail and on the
// web, and a tiled background; a click on the picture makes it shrink and grow back.
#include "desktop/author_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "desktop/artwork.h"
#include "desktop/placement.h"
#include "qt/open_link.h"

namespace drav {

namespace {

constexpr int IconWidth = 80;
constexpr int IconHeight = 95;
constexpr int IconLeft = 2;
constexpr int IconTop = 3;
constexpr int AnimationSteps = 161;
constexpr int AnimationPause = 10;
constexpr int TilePitch = 40;

QLabel* LinkLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette blue = label->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(blue);
  label->setCursor(Qt::PointingHandCursor);
  label->setMouseTracking(true);
  return label;
}

QString MailAddress() { return QString::fromLatin1(AuthorMailLink).remove(QStringLiteral("mailto:")); }

}  // namespace

AuthorDialog::AuthorDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  UseDialogFrame(*this);
  setMouseTracking(true);

  backgroundTile = new QLabel(this);
  backgroundTile->setPixmap(BackgroundTile());
  backgroundTile->setFixedSize(45, 45);
  backgroundTile->hide();

  framePanel = new QFrame(this);
  framePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  framePanel->setAutoFillBackground(true);
  framePanel->setMouseTracking(true);
  framePanel->installEventFilter(this);

  pictureLabel = new QLabel(framePanel);
  pictureLabel->setPixmap(AuthorPicture());
  pictureLabel->setScaledContents(true);
  pictureLabel->setGeometry(IconLeft, IconTop, IconWidth, IconHeight);
  pictureLabel->setCursor(Qt::PointingHandCursor);
  pictureLabel->installEventFilter(this);

  auto* texts = new QWidget(framePanel);
  texts->setMouseTracking(true);
  texts->installEventFilter(this);
  auto* team = new QLabel(QStringLiteral("The DRAV developers"), texts);
  QFont bold = team->font();
  bold.setBold(true);
  team->setFont(bold);
  auto* about = new QLabel(QStringLiteral("We build DRAV, the gate between\nFidoNet echomail and newsreaders."),
                           texts);
  mailLink = LinkLabel(MailAddress(), texts);
  webLink = LinkLabel(QString::fromLatin1(AuthorWebLink), texts);
  SetUnderlined(mailLink, true);
  SetUnderlined(webLink, true);
  mailLink->installEventFilter(this);
  webLink->installEventFilter(this);
  auto* grid = new QGridLayout(texts);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(team, 0, 0, 1, 2);
  grid->addWidget(about, 1, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Mail:"), texts), 2, 0);
  grid->addWidget(mailLink, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Web:"), texts), 3, 0);
  grid->addWidget(webLink, 3, 1);
  const QSize textSize = texts->sizeHint();
  const int textLeft = IconLeft + IconWidth + 10;
  texts->setGeometry(textLeft, IconTop + 4, textSize.width(), textSize.height());
  const int panelWidth = textLeft + textSize.width() + 10;
  const int panelHeight = std::max(IconTop + IconHeight + 3, IconTop + 4 + textSize.height() + 6);
  framePanel->setGeometry(8, 8, panelWidth, panelHeight);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setDefault(true);
  const QSize buttonSize = okButton->sizeHint().expandedTo(QSize(75, 25));
  okButton->setGeometry(8 + (panelWidth - buttonSize.width()) / 2, 8 + panelHeight + 10, buttonSize.width(),
                        buttonSize.height());
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  setFixedSize(panelWidth + 16, okButton->geometry().bottom() + 11);
  CentreOnScreen(*this);

  animation_.setInterval(AnimationPause);
  connect(&animation_, &QTimer::timeout, this, &AuthorDialog::AnimationStep);
}

void AuthorDialog::onMailLinkClicked() { OpenLink(QString::fromLatin1(AuthorMailLink)); }

void AuthorDialog::onWebLinkClicked() { OpenLink(QString::fromLatin1(AuthorWebLink)); }

void AuthorDialog::SetUnderlined(QLabel* label, bool underlined) {
  QFont font = label->font();
  font.setUnderline(underlined);
  label->setFont(font);
}

void AuthorDialog::ClearHighlights() {
  setCursor(Qt::ArrowCursor);
  SetUnderlined(mailLink, false);
  SetUnderlined(webLink, false);
}

// The picture shrinks around a fixed centre, 80 steps from 79 by 94 down to 0 by 15
// pixels, and grows back in 81 steps to 80 by 95, one step every 10 milliseconds. A timer
// drives it, so the service goes on serving meanwhile.
void AuthorDialog::onPictureClicked() {
  if (animation_.isActive()) return;
  step_ = 0;
  animation_.start();
}

void AuthorDialog::AnimationStep() {
  const int i = step_ < 80 ? step_ + 1 : AnimationSteps - 1 - step_;
  const int width = IconWidth - i;
  const int height = IconHeight - i;
  pictureLabel->setGeometry(42 - width / 2, 50 - height / 2, width, height);
  pictureLabel->repaint();
  if (++step_ == AnimationSteps) {
    animation_.stop();
    pictureLabel->repaint();
  }
}

void AuthorDialog::PaintTiles() {
  QPainter painter(this);
  const QPixmap tile = backgroundTile->pixmap();
  const QRect outer = frameGeometry();
  for (int m = 0; m <= outer.width() / TilePitch; ++m) {
    for (int n = 0; n <= outer.height() / TilePitch; ++n) painter.drawPixmap(TilePitch * m, TilePitch * n, tile);
  }
}

void AuthorDialog::paintEvent(QPaintEvent*) { PaintTiles(); }

void AuthorDialog::mouseMoveEvent(QMouseEvent*) { ClearHighlights(); }

bool AuthorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    if (watched == mailLink || watched == webLink) {
      // A link under the mouse is underlined; the move is taken here, so the box beneath
      // does not see it and take the underline away again.
      SetUnderlined(static_cast<QLabel*>(watched), true);
      return true;
    } else {
      ClearHighlights();
    }
  } else if (event->type() == QEvent::MouseButtonPress) {
    if (watched == mailLink) onMailLinkClicked();
    if (watched == webLink) onWebLinkClicked();
    if (watched == pictureLabel) onPictureClicked();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace drav
