// The settings dialog: the twelve settings on two tabs; Ok applies them in memory (moving the
// listener when the port changed), Save applies and stores them.
#pragma once

#include <QDialog>

class QFileDialog;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace drav {

class NewsService;

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(NewsService& main, QWidget* parent = nullptr);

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
  QRadioButton* fqdnMaskChoice = nullptr;
  QRadioButton* ipMaskChoice = nullptr;
  QRadioButton* koi8Choice = nullptr;
  QRadioButton* windowsChoice = nullptr;
  QToolButton* browseAreasBbsButton = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* saveButton = nullptr;
  QFileDialog* openAreasFileDialog = nullptr;

 public slots:
  void onOkClicked();
  void onSaveClicked();
  void onBrowseAreasBbsClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildNetworkingPage();
  QWidget* BuildGeneralPage();
  void FillFields();
  bool GateAddressGiven();
  void ApplyFields();
  void EnableSave();
  bool RejectsPortKey(const QKeyEvent& key) const;
  bool RejectsAddressKey(const QKeyEvent& key) const;

  NewsService& main_;
  bool filling_ = false;
};

}  // namespace drav
