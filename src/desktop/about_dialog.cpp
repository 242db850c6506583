// The program's about box: its picture, product and version lines, and who makes it.
#include "desktop/about_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/artwork.h"
#include "desktop/placement.h"
#include "core/version.h"

namespace drav {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  UseDialogFrame(*this);

  framePanel = new QFrame(this);
  framePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pictureLabel = new QLabel(framePanel);
  pictureLabel->setPixmap(ProgramPicture());
  pictureLabel->setScaledContents(true);
  pictureLabel->setFixedSize(64, 64);
  productLabel = new QLabel(QStringLiteral("Fido (jam/squish) -> NNTP gate"), framePanel);
  QPalette red = productLabel->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  productLabel->setPalette(red);
  versionLabel = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(ReleaseText), framePanel);
  makerLabel = new QLabel(QStringLiteral("Made by the DRAV developers"), framePanel);
  QFont bold = makerLabel->font();
  bold.setBold(true);
  makerLabel->setFont(bold);

  auto* panelLayout = new QGridLayout(framePanel);
  panelLayout->setContentsMargins(8, 8, 16, 12);
  panelLayout->setHorizontalSpacing(16);
  panelLayout->addWidget(pictureLabel, 0, 0, 2, 1, Qt::AlignTop);
  panelLayout->addWidget(productLabel, 0, 1);
  panelLayout->addWidget(versionLabel, 1, 1, Qt::AlignTop);
  panelLayout->addWidget(makerLabel, 2, 0, 1, 2);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(framePanel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  CentreOnScreen(*this);
}

}  // namespace drav
