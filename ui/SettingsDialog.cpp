// The settings dialog: the twelve settings on two tabs; Ok applies them in memory (moving the
// listener when the port changed), Save applies and stores them.
#include "SettingsDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Config.h"
#include "Placement.h"
#include "Service.h"
#include "MainWindow.h"
#include "util/FileOp32.h"
#include "util/Settings.h"

namespace drav {

namespace {

QString FromSetting(const std::string& value) { return QString::fromStdString(value); }

std::string ToSetting(const QLineEdit* edit) { return edit->text().toStdString(); }

QLineEdit* BoldEdit(const QColor& colour, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  QFont font = edit->font();
  font.setBold(true);
  edit->setFont(font);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, colour);
  edit->setPalette(palette);
  return edit;
}

// The key's text when it types one printable character; keys that type nothing (arrows,
// Delete, short cuts) are never filtered.
bool TypesCharacter(const QKeyEvent& key, QChar& typed) {
  const QString text = key.text();
  if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() == 0x7f) return false;
  typed = text[0];
  return true;
}

// The full path of a directory with one trailing separator; an empty text stays empty.
QString AbsoluteDirectory(const QString& text) {
  if (text.isEmpty()) return text;
  return FromSetting(WithBackslash(ExpandFullPath(text.toStdString())));
}

}  // namespace

SettingsDialog::SettingsDialog(NewsService& main, QWidget* parent) : QDialog(parent), main_(main) {
  setWindowTitle(QStringLiteral("Settings"));
  UseDialogFrame(*this);

  PageControl1 = new QTabWidget(this);
  TabSheet1 = BuildNetworking();
  TabSheet2 = BuildGeneral();
  PageControl1->addTab(TabSheet1, QStringLiteral("Networking"));
  PageControl1->addTab(TabSheet2, QStringLiteral("General"));
  PageControl1->setCurrentWidget(TabSheet2);

  Button2 = new QPushButton(QStringLiteral("Save"), this);
  Button2->setEnabled(false);
  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &SettingsDialog::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &SettingsDialog::Button2Click);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  OD1 = new QFileDialog(this, QStringLiteral("Search the areas.bbs file"));
  OD1->setFileMode(QFileDialog::ExistingFile);
  // The file systems here tell letter cases apart; the usual spellings both match.
  OD1->setNameFilter(QStringLiteral("areas.bbs file (areas.bbs AREAS.BBS)"));
  connect(SpeedButton1, &QToolButton::clicked, this, &SettingsDialog::SpeedButton1Click);

  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit8, Edit9, Edit10, Edit11}) {
    connect(edit, &QLineEdit::textChanged, this, &SettingsDialog::EnableSave);
  }
  for (QRadioButton* choice : {koi8, Win, RadioButton1, RadioButton2}) {
    connect(choice, &QRadioButton::clicked, this, &SettingsDialog::EnableSave);
  }
  for (QLineEdit* edit : {Edit1, Edit6, Edit8, Edit9, Edit11}) edit->installEventFilter(this);
  CentreOnScreen(*this);
}

QWidget* SettingsDialog::BuildNetworking() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  Edit3 = BoldEdit(QColor(0, 128, 0), page);
  Edit4 = BoldEdit(QColor(255, 0, 0), page);
  Edit5 = BoldEdit(QColor(0, 0, 255), page);
  grid->addWidget(new QLabel(QStringLiteral("Allow address mask"), page), 0, 0);
  grid->addWidget(Edit3, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Deny address mask"), page), 1, 0);
  grid->addWidget(Edit4, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Post allow address mask"), page), 2, 0);
  grid->addWidget(Edit5, 2, 1, 1, 3);

  auto* maskType = new QGroupBox(QStringLiteral("Mask type"), page);
  auto* maskLayout = new QHBoxLayout(maskType);
  RadioButton1 = new QRadioButton(QStringLiteral("FQDN"), maskType);
  RadioButton2 = new QRadioButton(QStringLiteral("IP Address"), maskType);
  maskLayout->addWidget(RadioButton1);
  maskLayout->addWidget(RadioButton2);
  grid->addWidget(maskType, 3, 0, 1, 4);

  Edit8 = new QLineEdit(page);
  Edit8->setToolTip(QStringLiteral("Address of gate"));
  Edit11 = new QLineEdit(page);
  Edit11->setToolTip(QStringLiteral("Pkt origination address"));
  grid->addWidget(new QLabel(QStringLiteral("Fido 4D address\nof gate"), page), 4, 0);
  grid->addWidget(Edit8, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Pkt origination\naddress"), page), 4, 2);
  grid->addWidget(Edit11, 4, 3);
  grid->setRowStretch(5, 1);
  return page;
}

QWidget* SettingsDialog::BuildGeneral() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  Edit2 = new QLineEdit(page);
  Edit2->setMinimumWidth(260);
  SpeedButton1 = new QToolButton(page);
  SpeedButton1->setText(QStringLiteral("..."));
  grid->addWidget(new QLabel(QStringLiteral("AREAS.BBS path"), page), 0, 0);
  grid->addWidget(Edit2, 0, 1);
  grid->addWidget(SpeedButton1, 0, 2);
  Edit6 = new QLineEdit(page);
  Edit9 = new QLineEdit(page);
  Edit10 = new QLineEdit(page);
  grid->addWidget(new QLabel(QStringLiteral("Working directory"), page), 1, 0);
  grid->addWidget(Edit6, 1, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Mailer inbound"), page), 2, 0);
  grid->addWidget(Edit9, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Posting flag"), page), 3, 0);
  grid->addWidget(Edit10, 3, 1, 1, 2);

  auto* encoding = new QGroupBox(QStringLiteral(" Encoding "), page);
  auto* encodingLayout = new QVBoxLayout(encoding);
  koi8 = new QRadioButton(QStringLiteral("Koi-8r codepage (default)"), encoding);
  Win = new QRadioButton(QStringLiteral("Windows codepage"), encoding);
  encodingLayout->addWidget(koi8);
  encodingLayout->addWidget(Win);
  grid->addWidget(encoding, 4, 0, 1, 3);

  Edit1 = new QLineEdit(page);
  Edit1->setMaximumWidth(80);
  grid->addWidget(new QLabel(QStringLiteral("NNTP Port"), page), 5, 0);
  grid->addWidget(Edit1, 5, 1, Qt::AlignLeft);
  grid->setRowStretch(6, 1);
  return page;
}

void SettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void SettingsDialog::FormShow() {
  // Filling the fields is no change of the operator's; Save stays as it was.
  filling_ = true;
  (Settings.Encoding == ArticleEncoding::Koi8R ? koi8 : Win)->setChecked(true);
  (Settings.UseFQDN ? RadioButton1 : RadioButton2)->setChecked(true);
  Edit1->setText(main_.Port());
  Edit2->setText(FromSetting(Settings.AreasBbsPath));
  Edit8->setText(FromSetting(Settings.FidoAddress));
  Edit11->setText(FromSetting(Settings.PktAddress));
  Edit6->setText(FromSetting(Settings.WorkPath));
  Edit9->setText(FromSetting(Settings.MailerInbound));
  Edit3->setText(FromSetting(Settings.AllowAddrMask));
  Edit4->setText(FromSetting(Settings.DenyAddrMask));
  Edit5->setText(FromSetting(Settings.PostAddrMask));
  Edit10->setText(FromSetting(Settings.PostFlag));
  filling_ = false;
}

bool SettingsDialog::GateAddressGiven() {
  if (!Edit8->text().isEmpty()) return true;
  QMessageBox message(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle),
                      QStringLiteral("Fido address field can't be empty"), QMessageBox::Ok, this);
  message.exec();
  return false;
}

void SettingsDialog::ApplyFields() {
  Settings.Port = ToSetting(Edit1);
  Settings.Encoding = koi8->isChecked() ? ArticleEncoding::Koi8R : ArticleEncoding::Win1251;
  Settings.UseFQDN = RadioButton1->isChecked();
  Settings.WorkPath = ToSetting(Edit6);
  Settings.MailerInbound = ToSetting(Edit9);
  Settings.AreasBbsPath = ToSetting(Edit2);
  Settings.AllowAddrMask = ToSetting(Edit3);
  Settings.DenyAddrMask = ToSetting(Edit4);
  Settings.PostAddrMask = ToSetting(Edit5);
  Settings.PostFlag = ToSetting(Edit10);
}

void SettingsDialog::Button1Click() {
  if (!GateAddressGiven()) return;
  Settings.FidoAddress = ToSetting(Edit8);
  if (Edit1->text() != main_.Port()) main_.MoveToPort(Edit1->text());
  ApplyFields();
  accept();
}

void SettingsDialog::Button2Click() {
  if (!GateAddressGiven()) return;
  Settings.FidoAddress = ToSetting(Edit8);
  Settings.PktAddress = Edit11->text().isEmpty() ? Settings.FidoAddress : ToSetting(Edit11);
  ApplyFields();
  SaveSettings();
  Button2->setEnabled(false);
}

void SettingsDialog::SpeedButton1Click() {
  const QFileInfo current(Edit2->text());
  OD1->setDirectory(current.absolutePath());
  OD1->selectFile(QStringLiteral("areas.bbs"));
  if (OD1->exec() != QDialog::Accepted || OD1->selectedFiles().isEmpty()) return;
  const QString chosen = QDir::toNativeSeparators(OD1->selectedFiles().first());
  Edit2->setText(chosen);
  Settings.AreasBbsPath = chosen.toStdString();
}

void SettingsDialog::EnableSave() {
  if (!filling_) Button2->setEnabled(true);
}

// The key filters give true for a key that is to be discarded.
bool SettingsDialog::Edit1KeyPress(const QKeyEvent& key) const {
  QChar typed;
  return TypesCharacter(key, typed) && (typed.unicode() < '0' || typed.unicode() > '9');
}

// ".", "/", the digits and ":" are the codes 46 to 58.
bool SettingsDialog::Edit8KeyPress(const QKeyEvent& key) const {
  QChar typed;
  return TypesCharacter(key, typed) && (typed.unicode() < '.' || typed.unicode() > ':');
}

void SettingsDialog::Edit6Exit() { Edit6->setText(AbsoluteDirectory(Edit6->text())); }

void SettingsDialog::Edit9Exit() { Edit9->setText(AbsoluteDirectory(Edit9->text())); }

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == Edit1 && Edit1KeyPress(key)) return true;
    if ((watched == Edit8 || watched == Edit11) && Edit8KeyPress(key)) return true;
  } else if (event->type() == QEvent::FocusOut) {
    if (watched == Edit6) Edit6Exit();
    if (watched == Edit9) Edit9Exit();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace drav
