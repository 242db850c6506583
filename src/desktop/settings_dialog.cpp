// The settings dialog: the settings on two tabs, edited on a copy; Ok gives the edited copy
// back to be put in force, Save to be put in force and stored.
#include "desktop/settings_dialog.h"

#include <QCheckBox>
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
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/main_window.h"
#include "desktop/placement.h"
#include "core/files.h"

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

// The key filters give true for a key that is to be discarded: the port takes digits only,
// the addresses ".", "/", the digits and ":" (the codes 46 to 58).
bool RejectsPortKey(const QKeyEvent& key) {
  QChar typed;
  return TypesCharacter(key, typed) && (typed.unicode() < '0' || typed.unicode() > '9');
}

bool RejectsAddressKey(const QKeyEvent& key) {
  QChar typed;
  return TypesCharacter(key, typed) && (typed.unicode() < '.' || typed.unicode() > ':');
}

// The full path of a directory with one trailing separator; an empty text stays empty.
QString AbsoluteDirectory(const QString& text) {
  if (text.isEmpty()) return text;
  return FromSetting(WithTrailingSeparator(ExpandFullPath(text.toStdString())));
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Settings"));
  UseDialogFrame(*this);

  tabs = new QTabWidget(this);
  networkingPage = BuildNetworkingPage();
  generalPage = BuildGeneralPage();
  tabs->addTab(networkingPage, QStringLiteral("Networking"));
  tabs->addTab(generalPage, QStringLiteral("General"));
  tabs->setCurrentWidget(generalPage);

  saveButton = new QPushButton(QStringLiteral("Save"), this);
  saveButton->setEnabled(false);
  okButton = new QPushButton(QStringLiteral("Ok"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &SettingsDialog::onOkClicked);
  connect(saveButton, &QPushButton::clicked, this, &SettingsDialog::onSaveClicked);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveButton);
  buttons->addWidget(okButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  openAreasFileDialog = new QFileDialog(this, QStringLiteral("Search the areas.bbs file"));
  openAreasFileDialog->setFileMode(QFileDialog::ExistingFile);
  // The file systems here tell letter cases apart; the usual spellings both match.
  openAreasFileDialog->setNameFilter(QStringLiteral("areas.bbs file (areas.bbs AREAS.BBS)"));
  connect(browseAreasBbsButton, &QToolButton::clicked, this, &SettingsDialog::onBrowseAreasBbsClicked);

  for (QLineEdit* edit : {portEdit, areasBbsPathEdit, allowMaskEdit, denyMaskEdit, postMaskEdit, workPathEdit,
                          gateAddressEdit, mailerInboundEdit, postingFlagEdit, pktAddressEdit, usersFileEdit,
                          tlsCertificateEdit, tlsKeyEdit, tlsPortEdit, uucpGateAddressEdit, groupPrefixEdit,
                          anonymousReadEdit, anonymousPostEdit, netmailAreaEdit, netmailGroupEdit,
                          feedToEdit, feedPeersEdit}) {
    connect(edit, &QLineEdit::textChanged, this, &SettingsDialog::EnableSave);
  }
  for (QRadioButton* choice : {koi8Choice, windowsChoice, utf8Choice, fqdnMaskChoice, ipMaskChoice}) {
    connect(choice, &QRadioButton::clicked, this, &SettingsDialog::EnableSave);
  }
  connect(lowerGroupNamesCheck, &QCheckBox::clicked, this, &SettingsDialog::EnableSave);
  for (QSpinBox* edit : {idleTimeoutEdit, firstCommandTimeoutEdit, slotsEdit, connectionsPerAddressEdit,
                         postsPerMinuteEdit, postsPerHourEdit, feedScanSecondsEdit, feedHistoryDaysEdit}) {
    connect(edit, &QSpinBox::valueChanged, this, &SettingsDialog::EnableSave);
  }
  for (QCheckBox* choice : {losslessChoice, flowedChoice, ftnQuotesChoice}) {
    connect(choice, &QCheckBox::clicked, this, &SettingsDialog::EnableSave);
  }
  for (QLineEdit* edit :
       {portEdit, tlsPortEdit, workPathEdit, gateAddressEdit, mailerInboundEdit, pktAddressEdit, uucpGateAddressEdit}) {
    edit->installEventFilter(this);
  }
  CentreOnScreen(*this);
}

QWidget* SettingsDialog::BuildNetworkingPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  allowMaskEdit = BoldEdit(QColor(0, 128, 0), page);
  denyMaskEdit = BoldEdit(QColor(255, 0, 0), page);
  postMaskEdit = BoldEdit(QColor(0, 0, 255), page);
  grid->addWidget(new QLabel(QStringLiteral("Allow address mask"), page), 0, 0);
  grid->addWidget(allowMaskEdit, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Deny address mask"), page), 1, 0);
  grid->addWidget(denyMaskEdit, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Post allow address mask"), page), 2, 0);
  grid->addWidget(postMaskEdit, 2, 1, 1, 3);

  auto* maskType = new QGroupBox(QStringLiteral("Mask type"), page);
  auto* maskLayout = new QHBoxLayout(maskType);
  fqdnMaskChoice = new QRadioButton(QStringLiteral("FQDN"), maskType);
  ipMaskChoice = new QRadioButton(QStringLiteral("IP Address"), maskType);
  maskLayout->addWidget(fqdnMaskChoice);
  maskLayout->addWidget(ipMaskChoice);
  grid->addWidget(maskType, 3, 0, 1, 4);

  gateAddressEdit = new QLineEdit(page);
  gateAddressEdit->setToolTip(QStringLiteral("Address of gate"));
  pktAddressEdit = new QLineEdit(page);
  pktAddressEdit->setToolTip(QStringLiteral("Pkt origination address"));
  grid->addWidget(new QLabel(QStringLiteral("Fido 4D address\nof gate"), page), 4, 0);
  grid->addWidget(gateAddressEdit, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Pkt origination\naddress"), page), 4, 2);
  grid->addWidget(pktAddressEdit, 4, 3);
  // The FTN-to-UUCP gateway that netmail replies to a news poster go to; empty: the gate.
  uucpGateAddressEdit = new QLineEdit(page);
  uucpGateAddressEdit->setToolTip(QStringLiteral("Empty: the Fido address of the gate"));
  grid->addWidget(new QLabel(QStringLiteral("UUCP gateway\naddress"), page), 5, 0);
  grid->addWidget(uucpGateAddressEdit, 5, 1);

  // Log-in and encryption: files of the node's own, and the port of the encrypted listener.
  auto* access = new QGroupBox(QStringLiteral("Log-in and encryption"), page);
  auto* accessGrid = new QGridLayout(access);
  usersFileEdit = new QLineEdit(access);
  usersFileEdit->setToolTip(QStringLiteral("File of name:hash lines for AUTHINFO"));
  tlsCertificateEdit = new QLineEdit(access);
  tlsCertificateEdit->setToolTip(QStringLiteral("PEM file"));
  tlsKeyEdit = new QLineEdit(access);
  tlsKeyEdit->setToolTip(QStringLiteral("PEM file"));
  tlsPortEdit = new QLineEdit(access);
  tlsPortEdit->setMaximumWidth(80);
  tlsPortEdit->setToolTip(QStringLiteral("Empty: no TLS port"));
  accessGrid->addWidget(new QLabel(QStringLiteral("Users file"), access), 0, 0);
  accessGrid->addWidget(usersFileEdit, 0, 1);
  accessGrid->addWidget(new QLabel(QStringLiteral("TLS certificate"), access), 1, 0);
  accessGrid->addWidget(tlsCertificateEdit, 1, 1);
  accessGrid->addWidget(new QLabel(QStringLiteral("TLS key"), access), 2, 0);
  accessGrid->addWidget(tlsKeyEdit, 2, 1);
  accessGrid->addWidget(new QLabel(QStringLiteral("TLS port"), access), 3, 0);
  accessGrid->addWidget(tlsPortEdit, 3, 1, Qt::AlignLeft);
  // What those without a log-in may read and post to, and how fast anyone may post.
  anonymousReadEdit = new QLineEdit(access);
  anonymousReadEdit->setToolTip(QStringLiteral("Wildmat of the groups, e.g. *,!LOCAL.*"));
  anonymousPostEdit = new QLineEdit(access);
  anonymousPostEdit->setToolTip(QStringLiteral("Wildmat of the groups; posting also needs the post mask"));
  accessGrid->addWidget(new QLabel(QStringLiteral("Anonymous read"), access), 4, 0);
  accessGrid->addWidget(anonymousReadEdit, 4, 1);
  accessGrid->addWidget(new QLabel(QStringLiteral("Anonymous post"), access), 5, 0);
  accessGrid->addWidget(anonymousPostEdit, 5, 1);
  postsPerMinuteEdit = new QSpinBox(access);
  postsPerHourEdit = new QSpinBox(access);
  for (QSpinBox* limit : {postsPerMinuteEdit, postsPerHourEdit}) {
    limit->setRange(0, MaxPostsPerHour);
    limit->setSpecialValueText(QStringLiteral("no limit"));
    limit->setToolTip(QStringLiteral("Posts of each user, and of each address without a log-in; 0: no limit"));
  }
  accessGrid->addWidget(new QLabel(QStringLiteral("Posts per minute"), access), 6, 0);
  accessGrid->addWidget(postsPerMinuteEdit, 6, 1, Qt::AlignLeft);
  accessGrid->addWidget(new QLabel(QStringLiteral("Posts per hour"), access), 7, 0);
  accessGrid->addWidget(postsPerHourEdit, 7, 1, Qt::AlignLeft);
  // The users' own netmail: the base, in areas.bbs form, and the group each user sees it as.
  netmailAreaEdit = new QLineEdit(access);
  netmailAreaEdit->setToolTip(
      QStringLiteral("!path for JAM, $path for Squish, a directory of *.msg files; empty: no netmail group"));
  netmailGroupEdit = new QLineEdit(access);
  netmailGroupEdit->setToolTip(QStringLiteral("The group a user with a real name and an FTN address reads it in"));
  netmailGroupEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("([A-Za-z0-9+_-]+\\.)*[A-Za-z0-9+_-]+")), netmailGroupEdit));
  accessGrid->addWidget(new QLabel(QStringLiteral("Netmail base"), access), 8, 0);
  accessGrid->addWidget(netmailAreaEdit, 8, 1);
  accessGrid->addWidget(new QLabel(QStringLiteral("Netmail group"), access), 9, 0);
  accessGrid->addWidget(netmailGroupEdit, 9, 1);
  grid->addWidget(access, 6, 0, 1, 4);

  // The news servers the articles are fed to, how often the areas are searched for them, and
  // those that may feed articles in.
  auto* feeds = new QGroupBox(QStringLiteral("Feeds with news servers"), page);
  auto* feedsGrid = new QGridLayout(feeds);
  feedToEdit = new QLineEdit(feeds);
  feedToEdit->setToolTip(
      QStringLiteral("host:port [user=NAME password=FILE], comma-separated; [::1]:119 for IPv6; empty: none"));
  feedScanSecondsEdit = new QSpinBox(feeds);
  feedScanSecondsEdit->setRange(1, MaxFeedScanSeconds);
  feedScanSecondsEdit->setSuffix(QStringLiteral(" s"));
  feedScanSecondsEdit->setToolTip(QStringLiteral("Seconds between searches of the areas for new articles"));
  feedsGrid->addWidget(new QLabel(QStringLiteral("Feed to"), feeds), 0, 0);
  feedsGrid->addWidget(feedToEdit, 0, 1);
  feedsGrid->addWidget(new QLabel(QStringLiteral("Scan every"), feeds), 1, 0);
  feedsGrid->addWidget(feedScanSecondsEdit, 1, 1, Qt::AlignLeft);
  // The news servers that may feed articles in, and how long their Message-IDs are kept.
  feedPeersEdit = new QLineEdit(feeds);
  feedPeersEdit->setToolTip(
      QStringLiteral("Address masks of news servers that may send IHAVE and TAKETHIS; empty: none"));
  feedHistoryDaysEdit = new QSpinBox(feeds);
  feedHistoryDaysEdit->setRange(1, MaxFeedHistoryDays);
  feedHistoryDaysEdit->setToolTip(QStringLiteral("Days the Message-IDs of fed articles are remembered"));
  feedsGrid->addWidget(new QLabel(QStringLiteral("Feed peers"), feeds), 2, 0);
  feedsGrid->addWidget(feedPeersEdit, 2, 1);
  feedsGrid->addWidget(new QLabel(QStringLiteral("Feed history days"), feeds), 3, 0);
  feedsGrid->addWidget(feedHistoryDaysEdit, 3, 1, Qt::AlignLeft);
  grid->addWidget(feeds, 7, 0, 1, 4);
  grid->setRowStretch(8, 1);
  return page;
}

QWidget* SettingsDialog::BuildGeneralPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  areasBbsPathEdit = new QLineEdit(page);
  areasBbsPathEdit->setMinimumWidth(260);
  browseAreasBbsButton = new QToolButton(page);
  browseAreasBbsButton->setText(QStringLiteral("..."));
  grid->addWidget(new QLabel(QStringLiteral("AREAS.BBS path"), page), 0, 0);
  grid->addWidget(areasBbsPathEdit, 0, 1);
  grid->addWidget(browseAreasBbsButton, 0, 2);
  workPathEdit = new QLineEdit(page);
  mailerInboundEdit = new QLineEdit(page);
  postingFlagEdit = new QLineEdit(page);
  grid->addWidget(new QLabel(QStringLiteral("Working directory"), page), 1, 0);
  grid->addWidget(workPathEdit, 1, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Mailer inbound"), page), 2, 0);
  grid->addWidget(mailerInboundEdit, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Posting flag"), page), 3, 0);
  grid->addWidget(postingFlagEdit, 3, 1, 1, 2);

  auto* encoding = new QGroupBox(QStringLiteral(" Encoding "), page);
  auto* encodingLayout = new QVBoxLayout(encoding);
  koi8Choice = new QRadioButton(QStringLiteral("Koi-8r codepage (default)"), encoding);
  windowsChoice = new QRadioButton(QStringLiteral("Windows codepage"), encoding);
  utf8Choice = new QRadioButton(QStringLiteral("UTF-8"), encoding);
  encodingLayout->addWidget(koi8Choice);
  encodingLayout->addWidget(windowsChoice);
  encodingLayout->addWidget(utf8Choice);
  losslessChoice = new QCheckBox(QStringLiteral("UTF-8 where the codepage lacks a character"), encoding);
  losslessChoice->setToolTip(QStringLiteral(
      "A subject, name or body the codepage cannot hold whole goes out in UTF-8 instead of look-alikes"));
  flowedChoice = new QCheckBox(QStringLiteral("Long paragraph lines as flowed text"), encoding);
  flowedChoice->setToolTip(
      QStringLiteral("Lines of 79 characters or more are served format=flowed, which newsreaders rewrap"));
  ftnQuotesChoice = new QCheckBox(QStringLiteral("FTN quotes in posted follow-ups"), encoding);
  ftnQuotesChoice->setToolTip(QStringLiteral("A follow-up's \"> \" quotes become \" IP> \" with the author's initials"));
  encodingLayout->addWidget(losslessChoice);
  encodingLayout->addWidget(flowedChoice);
  encodingLayout->addWidget(ftnQuotesChoice);
  grid->addWidget(encoding, 4, 0, 1, 3);

  portEdit = new QLineEdit(page);
  portEdit->setMaximumWidth(80);
  grid->addWidget(new QLabel(QStringLiteral("NNTP Port"), page), 5, 0);
  grid->addWidget(portEdit, 5, 1, Qt::AlignLeft);
  idleTimeoutEdit = new QSpinBox(page);
  idleTimeoutEdit->setRange(0, MaxIdleTimeout);
  idleTimeoutEdit->setSuffix(QStringLiteral(" s"));
  idleTimeoutEdit->setSpecialValueText(QStringLiteral("off"));
  idleTimeoutEdit->setToolTip(QStringLiteral("Seconds without a command before a connection is closed; 0: never"));
  grid->addWidget(new QLabel(QStringLiteral("Idle time-out"), page), 6, 0);
  grid->addWidget(idleTimeoutEdit, 6, 1, Qt::AlignLeft);
  firstCommandTimeoutEdit = new QSpinBox(page);
  firstCommandTimeoutEdit->setRange(0, MaxIdleTimeout);
  firstCommandTimeoutEdit->setSuffix(QStringLiteral(" s"));
  firstCommandTimeoutEdit->setSpecialValueText(QStringLiteral("off"));
  firstCommandTimeoutEdit->setToolTip(
      QStringLiteral("Seconds a new connection has for its TLS handshake and first command; 0: no limit"));
  grid->addWidget(new QLabel(QStringLiteral("First command time-out"), page), 7, 0);
  grid->addWidget(firstCommandTimeoutEdit, 7, 1, Qt::AlignLeft);
  slotsEdit = new QSpinBox(page);
  slotsEdit->setRange(1, MaxSlots);
  slotsEdit->setToolTip(QStringLiteral("Connections served at a time"));
  grid->addWidget(new QLabel(QStringLiteral("Slots"), page), 8, 0);
  grid->addWidget(slotsEdit, 8, 1, Qt::AlignLeft);
  connectionsPerAddressEdit = new QSpinBox(page);
  connectionsPerAddressEdit->setRange(0, MaxSlots);
  connectionsPerAddressEdit->setSpecialValueText(QStringLiteral("no limit"));
  connectionsPerAddressEdit->setToolTip(
      QStringLiteral("Connections one address (an IPv6 /64) may hold at a time; 0: no limit"));
  grid->addWidget(new QLabel(QStringLiteral("Connections per address"), page), 9, 0);
  grid->addWidget(connectionsPerAddressEdit, 9, 1, Qt::AlignLeft);

  // The names newsreaders know the areas by: the prefix, then the tag as it is or in lower case.
  auto* names = new QGroupBox(QStringLiteral(" Group names "), page);
  auto* namesLayout = new QHBoxLayout(names);
  lowerGroupNamesCheck = new QCheckBox(QStringLiteral("Lower case"), names);
  lowerGroupNamesCheck->setToolTip(QStringLiteral("ru.test instead of the tag RU.TEST"));
  groupPrefixEdit = new QLineEdit(names);
  groupPrefixEdit->setToolTip(QStringLiteral("Put before every group name, e.g. fido."));
  groupPrefixEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("([A-Za-z0-9+_-]+\\.)*[A-Za-z0-9+_-]*")), groupPrefixEdit));
  namesLayout->addWidget(lowerGroupNamesCheck);
  namesLayout->addWidget(new QLabel(QStringLiteral("Prefix"), names));
  namesLayout->addWidget(groupPrefixEdit);
  grid->addWidget(names, 10, 0, 1, 3);
  grid->setRowStretch(11, 1);
  return page;
}

void SettingsDialog::Edit(const SettingsRecord& current, const QString& listenerPort) {
  copy_ = current;
  // Filling the fields is no change of the operator's; Save stays as it was.
  filling_ = true;
  EncodingChoice(copy_.Encoding)->setChecked(true);
  (copy_.UseFQDN ? fqdnMaskChoice : ipMaskChoice)->setChecked(true);
  losslessChoice->setChecked(copy_.LosslessArticles);
  flowedChoice->setChecked(copy_.Flowed);
  ftnQuotesChoice->setChecked(copy_.FtnQuotes);
  anonymousReadEdit->setText(FromSetting(copy_.AnonymousRead));
  anonymousPostEdit->setText(FromSetting(copy_.AnonymousPost));
  netmailAreaEdit->setText(FromSetting(copy_.NetmailArea));
  netmailGroupEdit->setText(FromSetting(copy_.NetmailGroup));
  postsPerMinuteEdit->setValue(copy_.PostsPerMinute);
  postsPerHourEdit->setValue(copy_.PostsPerHour);
  feedPeersEdit->setText(FromSetting(copy_.FeedPeers));
  feedHistoryDaysEdit->setValue(copy_.FeedHistoryDays);
  portEdit->setText(listenerPort);
  areasBbsPathEdit->setText(FromSetting(copy_.AreasBbsPath));
  gateAddressEdit->setText(FromSetting(copy_.FidoAddress));
  pktAddressEdit->setText(FromSetting(copy_.PktAddress));
  uucpGateAddressEdit->setText(FromSetting(copy_.UucpGateAddress));
  workPathEdit->setText(FromSetting(copy_.WorkPath));
  mailerInboundEdit->setText(FromSetting(copy_.MailerInbound));
  allowMaskEdit->setText(FromSetting(copy_.AllowAddrMask));
  denyMaskEdit->setText(FromSetting(copy_.DenyAddrMask));
  postMaskEdit->setText(FromSetting(copy_.PostAddrMask));
  postingFlagEdit->setText(FromSetting(copy_.PostFlag));
  idleTimeoutEdit->setValue(copy_.IdleTimeout);
  firstCommandTimeoutEdit->setValue(copy_.FirstCommandTimeout);
  slotsEdit->setValue(copy_.Slots);
  connectionsPerAddressEdit->setValue(copy_.ConnectionsPerAddress);
  usersFileEdit->setText(FromSetting(copy_.UsersFile));
  feedToEdit->setText(FromSetting(copy_.FeedTo));
  feedScanSecondsEdit->setValue(copy_.FeedScanSeconds);
  tlsCertificateEdit->setText(FromSetting(copy_.TlsCertificate));
  tlsKeyEdit->setText(FromSetting(copy_.TlsKey));
  tlsPortEdit->setText(FromSetting(copy_.TlsPort));
  lowerGroupNamesCheck->setChecked(copy_.GroupNames == GroupNameForm::Lower);
  groupPrefixEdit->setText(FromSetting(copy_.GroupPrefix));
  filling_ = false;
}

bool SettingsDialog::GateAddressGiven() {
  if (!gateAddressEdit->text().isEmpty()) return true;
  QMessageBox message(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle),
                      QStringLiteral("Fido address field can't be empty"), QMessageBox::Ok, this);
  message.exec();
  return false;
}

// Every field but the packet origination address, which only Save takes.
void SettingsDialog::ReadFields() {
  copy_.Port = ToSetting(portEdit);
  for (const ArticleEncoding encoding : {ArticleEncoding::Koi8R, ArticleEncoding::Win1251, ArticleEncoding::Utf8}) {
    if (EncodingChoice(encoding)->isChecked()) copy_.Encoding = encoding;
  }
  copy_.UseFQDN = fqdnMaskChoice->isChecked();
  copy_.LosslessArticles = losslessChoice->isChecked();
  copy_.Flowed = flowedChoice->isChecked();
  copy_.FtnQuotes = ftnQuotesChoice->isChecked();
  copy_.AnonymousRead = ToSetting(anonymousReadEdit);
  copy_.AnonymousPost = ToSetting(anonymousPostEdit);
  copy_.NetmailArea = ToSetting(netmailAreaEdit);
  copy_.NetmailGroup = ToSetting(netmailGroupEdit);
  copy_.PostsPerMinute = postsPerMinuteEdit->value();
  copy_.PostsPerHour = postsPerHourEdit->value();
  copy_.FeedPeers = ToSetting(feedPeersEdit);
  copy_.FeedHistoryDays = feedHistoryDaysEdit->value();
  copy_.WorkPath = ToSetting(workPathEdit);
  copy_.MailerInbound = ToSetting(mailerInboundEdit);
  copy_.AreasBbsPath = ToSetting(areasBbsPathEdit);
  copy_.AllowAddrMask = ToSetting(allowMaskEdit);
  copy_.DenyAddrMask = ToSetting(denyMaskEdit);
  copy_.PostAddrMask = ToSetting(postMaskEdit);
  copy_.PostFlag = ToSetting(postingFlagEdit);
  copy_.FidoAddress = ToSetting(gateAddressEdit);
  copy_.UucpGateAddress =
      uucpGateAddressEdit->text().isEmpty() ? copy_.FidoAddress : ToSetting(uucpGateAddressEdit);
  copy_.IdleTimeout = idleTimeoutEdit->value();
  copy_.FirstCommandTimeout = firstCommandTimeoutEdit->value();
  copy_.Slots = slotsEdit->value();
  copy_.ConnectionsPerAddress = connectionsPerAddressEdit->value();
  copy_.UsersFile = ToSetting(usersFileEdit);
  copy_.FeedTo = ToSetting(feedToEdit);
  copy_.FeedScanSeconds = feedScanSecondsEdit->value();
  copy_.TlsCertificate = ToSetting(tlsCertificateEdit);
  copy_.TlsKey = ToSetting(tlsKeyEdit);
  copy_.TlsPort = ToSetting(tlsPortEdit);
  copy_.GroupNames = lowerGroupNamesCheck->isChecked() ? GroupNameForm::Lower : GroupNameForm::Tags;
  copy_.GroupPrefix = ToSetting(groupPrefixEdit);
}

QRadioButton* SettingsDialog::EncodingChoice(ArticleEncoding encoding) const {
  switch (encoding) {
    case ArticleEncoding::Win1251:
      return windowsChoice;
    case ArticleEncoding::Utf8:
      return utf8Choice;
    case ArticleEncoding::Koi8R:
      break;
  }
  return koi8Choice;
}

void SettingsDialog::onOkClicked() {
  if (!GateAddressGiven()) return;
  ReadFields();
  emit applyRequested(copy_);
  accept();
}

void SettingsDialog::onSaveClicked() {
  if (!GateAddressGiven()) return;
  ReadFields();
  copy_.PktAddress = pktAddressEdit->text().isEmpty() ? copy_.FidoAddress : ToSetting(pktAddressEdit);
  emit saveRequested(copy_);
  saveButton->setEnabled(false);
}

void SettingsDialog::onBrowseAreasBbsClicked() {
  const QFileInfo current(areasBbsPathEdit->text());
  openAreasFileDialog->setDirectory(current.absolutePath());
  openAreasFileDialog->selectFile(QStringLiteral("areas.bbs"));
  if (openAreasFileDialog->exec() != QDialog::Accepted || openAreasFileDialog->selectedFiles().isEmpty()) return;
  areasBbsPathEdit->setText(QDir::toNativeSeparators(openAreasFileDialog->selectedFiles().first()));
}

void SettingsDialog::EnableSave() {
  if (!filling_) saveButton->setEnabled(true);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if ((watched == portEdit || watched == tlsPortEdit) && RejectsPortKey(key)) return true;
    if ((watched == gateAddressEdit || watched == pktAddressEdit || watched == uucpGateAddressEdit) &&
        RejectsAddressKey(key)) {
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    if (watched == workPathEdit || watched == mailerInboundEdit) {
      auto* edit = static_cast<QLineEdit*>(watched);
      edit->setText(AbsoluteDirectory(edit->text()));
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace drav
