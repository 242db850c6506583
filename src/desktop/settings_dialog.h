// The settings dialog: the settings on two tabs, edited on a copy; Ok gives the edited copy
// back to be put in force, Save to be put in force and stored.
#pragma once

#include <QDialog>

#include "core/settings.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace drav {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(QWidget* parent = nullptr);

  // Takes a copy of the settings to edit and fills the fields from it; the port field shows
  // the port the listener has. The dialog never writes the settings in force: Ok and Save
  // hand the edited copy back through their signals.
  void Edit(const SettingsRecord& current, const QString& listenerPort);

  // The controls, reachable for the window tests and the screenshots.
  QTabWidget* tabs = nullptr;
  QWidget* networkingPage = nullptr;
  QWidget* generalPage = nullptr;
  QLineEdit* portEdit = nullptr;
  QLineEdit* areasBbsPathEdit = nullptr;
  QLineEdit* allowMaskEdit = nullptr;
  QLineEdit* denyMaskEdit = nullptr;
  QLineEdit* postMaskEdit = nullptr;
  QLineEdit* workPathEdit = nullptr;
  QLineEdit* gateAddressEdit = nullptr;
  QLineEdit* mailerInboundEdit = nullptr;
  QLineEdit* postingFlagEdit = nullptr;
  QLineEdit* pktAddressEdit = nullptr;
  QLineEdit* uucpGateAddressEdit = nullptr;
  QLineEdit* usersFileEdit = nullptr;
  QLineEdit* tlsCertificateEdit = nullptr;
  QLineEdit* tlsKeyEdit = nullptr;
  QLineEdit* tlsPortEdit = nullptr;
  QLineEdit* anonymousReadEdit = nullptr;  // wildmats of the groups without a log-in
  QLineEdit* anonymousPostEdit = nullptr;
  QLineEdit* netmailAreaEdit = nullptr;   // the netmail base in areas.bbs form
  QLineEdit* netmailGroupEdit = nullptr;  // takes only a newsgroup name
  QSpinBox* postsPerMinuteEdit = nullptr;  // 0 shows as "no limit"
  QSpinBox* postsPerHourEdit = nullptr;
  QLineEdit* feedToEdit = nullptr;
  QSpinBox* feedScanSecondsEdit = nullptr;
  QLineEdit* feedPeersEdit = nullptr;      // masks of the news servers that may feed in
  QSpinBox* feedHistoryDaysEdit = nullptr;
  QCheckBox* ftnQuotesChoice = nullptr;    // FtnQuotes
  QLineEdit* groupPrefixEdit = nullptr;  // takes only what can begin a newsgroup name
  QCheckBox* lowerGroupNamesCheck = nullptr;  // served group names in lower case
  QSpinBox* idleTimeoutEdit = nullptr;  // seconds; 0 shows as "off"
  QSpinBox* firstCommandTimeoutEdit = nullptr;  // seconds; 0 shows as "off"
  QSpinBox* slotsEdit = nullptr;
  QSpinBox* connectionsPerAddressEdit = nullptr;  // 0 shows as "no limit"
  QRadioButton* fqdnMaskChoice = nullptr;
  QRadioButton* ipMaskChoice = nullptr;
  QRadioButton* koi8Choice = nullptr;
  QRadioButton* windowsChoice = nullptr;
  QRadioButton* utf8Choice = nullptr;
  QCheckBox* losslessChoice = nullptr;  // LosslessArticles
  QCheckBox* flowedChoice = nullptr;    // Flowed
  QToolButton* browseAreasBbsButton = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* saveButton = nullptr;
  QFileDialog* openAreasFileDialog = nullptr;

 public slots:
  void onOkClicked();
  void onSaveClicked();
  void onBrowseAreasBbsClicked();

 signals:
  // Ok: the edited copy, to be put in force as a whole (with the listener moved when its
  // port differs). The packet origination address stays as it was given.
  void applyRequested(const SettingsRecord& edited);
  // Save: the edited copy, to be put in force as a whole and stored; the listener stays.
  void saveRequested(const SettingsRecord& edited);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildNetworkingPage();
  QWidget* BuildGeneralPage();
  QRadioButton* EncodingChoice(ArticleEncoding encoding) const;
  bool GateAddressGiven();
  void ReadFields();
  void EnableSave();

  SettingsRecord copy_;
  bool filling_ = false;
};

}  // namespace drav
