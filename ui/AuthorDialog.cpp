// The author box: a picture of the team behind DRAV, how to reach it by mail and on the
// web, and a tiled background; a click on the picture makes it shrink and grow back.
#include "AuthorDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "Artwork.h"
#include "Placement.h"
#include "platform/OpenLink.h"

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

  Image1 = new QLabel(this);
  Image1->setPixmap(BackgroundTile());
  Image1->setFixedSize(45, 45);
  Image1->hide();

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAutoFillBackground(true);
  Panel1->setMouseTracking(true);
  Panel1->installEventFilter(this);

  icon = new QLabel(Panel1);
  icon->setPixmap(AuthorPicture());
  icon->setScaledContents(true);
  icon->setGeometry(IconLeft, IconTop, IconWidth, IconHeight);
  icon->setCursor(Qt::PointingHandCursor);
  icon->installEventFilter(this);

  auto* texts = new QWidget(Panel1);
  texts->setMouseTracking(true);
  texts->installEventFilter(this);
  auto* team = new QLabel(QStringLiteral("The DRAV developers"), texts);
  QFont bold = team->font();
  bold.setBold(true);
  team->setFont(bold);
  auto* about = new QLabel(QStringLiteral("We build DRAV, the gate between\nFidoNet echomail and newsreaders."),
                           texts);
  Label2 = LinkLabel(MailAddress(), texts);
  Label3 = LinkLabel(QString::fromLatin1(AuthorWebLink), texts);
  SetUnderlined(Label2, true);
  SetUnderlined(Label3, true);
  Label2->installEventFilter(this);
  Label3->installEventFilter(this);
  auto* grid = new QGridLayout(texts);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(team, 0, 0, 1, 2);
  grid->addWidget(about, 1, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Mail:"), texts), 2, 0);
  grid->addWidget(Label2, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Web:"), texts), 3, 0);
  grid->addWidget(Label3, 3, 1);
  const QSize textSize = texts->sizeHint();
  const int textLeft = IconLeft + IconWidth + 10;
  texts->setGeometry(textLeft, IconTop + 4, textSize.width(), textSize.height());
  const int panelWidth = textLeft + textSize.width() + 10;
  const int panelHeight = std::max(IconTop + IconHeight + 3, IconTop + 4 + textSize.height() + 6);
  Panel1->setGeometry(8, 8, panelWidth, panelHeight);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  const QSize buttonSize = OKButton->sizeHint().expandedTo(QSize(75, 25));
  OKButton->setGeometry(8 + (panelWidth - buttonSize.width()) / 2, 8 + panelHeight + 10, buttonSize.width(),
                        buttonSize.height());
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  setFixedSize(panelWidth + 16, OKButton->geometry().bottom() + 11);
  CentreOnScreen(*this);

  animation_.setInterval(AnimationPause);
  connect(&animation_, &QTimer::timeout, this, &AuthorDialog::AnimationStep);
}

void AuthorDialog::Label2Click() { OpenLink(QString::fromLatin1(AuthorMailLink)); }

void AuthorDialog::Label3Click() { OpenLink(QString::fromLatin1(AuthorWebLink)); }

void AuthorDialog::SetUnderlined(QLabel* label, bool underlined) {
  QFont font = label->font();
  font.setUnderline(underlined);
  label->setFont(font);
}

void AuthorDialog::FormMouseMove() {
  setCursor(Qt::ArrowCursor);
  SetUnderlined(Label2, false);
  SetUnderlined(Label3, false);
}

// The picture shrinks around a fixed centre, 80 steps from 79 by 94 down to 0 by 15
// pixels, and grows back in 81 steps to 80 by 95, one step every 10 milliseconds. A timer
// drives it, so the service goes on serving meanwhile.
void AuthorDialog::iconClick() {
  if (animation_.isActive()) return;
  step_ = 0;
  animation_.start();
}

void AuthorDialog::AnimationStep() {
  const int i = step_ < 80 ? step_ + 1 : AnimationSteps - 1 - step_;
  const int width = IconWidth - i;
  const int height = IconHeight - i;
  icon->setGeometry(42 - width / 2, 50 - height / 2, width, height);
  icon->repaint();
  if (++step_ == AnimationSteps) {
    animation_.stop();
    icon->repaint();
  }
}

void AuthorDialog::FormPaint() {
  QPainter painter(this);
  const QPixmap tile = Image1->pixmap();
  const QRect outer = frameGeometry();
  for (int m = 0; m <= outer.width() / TilePitch; ++m) {
    for (int n = 0; n <= outer.height() / TilePitch; ++n) painter.drawPixmap(TilePitch * m, TilePitch * n, tile);
  }
}

void AuthorDialog::paintEvent(QPaintEvent*) { FormPaint(); }

void AuthorDialog::mouseMoveEvent(QMouseEvent*) { FormMouseMove(); }

bool AuthorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    if (watched == Label2 || watched == Label3) {
      // Label2MouseMove, Label3MouseMove; taken here, so the box beneath does not see it.
      SetUnderlined(static_cast<QLabel*>(watched), true);
      return true;
    } else {
      FormMouseMove();
    }
  } else if (event->type() == QEvent::MouseButtonPress) {
    if (watched == Label2) Label2Click();
    if (watched == Label3) Label3Click();
    if (watched == icon) iconClick();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace drav
