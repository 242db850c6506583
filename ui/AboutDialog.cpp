// The program's about box: its picture, product and version lines, and who makes it.
#include "AboutDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Artwork.h"
#include "Placement.h"

namespace drav {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  UseDialogFrame(*this);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setPixmap(ProgramPicture());
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setFixedSize(64, 64);
  ProductName = new QLabel(QStringLiteral("Fido (jam/squish) -> NNTP gate"), Panel1);
  QPalette red = ProductName->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  ProductName->setPalette(red);
  Version = new QLabel(QStringLiteral("Version 0.4.1beta"), Panel1);
  Copyright = new QLabel(QStringLiteral("Made by the DRAV developers"), Panel1);
  QFont bold = Copyright->font();
  bold.setBold(true);
  Copyright->setFont(bold);

  auto* panelLayout = new QGridLayout(Panel1);
  panelLayout->setContentsMargins(8, 8, 16, 12);
  panelLayout->setHorizontalSpacing(16);
  panelLayout->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
  panelLayout->addWidget(ProductName, 0, 1);
  panelLayout->addWidget(Version, 1, 1, Qt::AlignTop);
  panelLayout->addWidget(Copyright, 2, 0, 1, 2);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &AboutDialog::OKButtonClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  CentreOnScreen(*this);
}

void AboutDialog::OKButtonClick() { accept(); }

}  // namespace drav
