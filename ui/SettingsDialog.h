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

  // The controls, reachable like a designer's fields.
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "Networking"
  QWidget* TabSheet2 = nullptr;  // "General"
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QLineEdit* Edit9 = nullptr;
  QLineEdit* Edit10 = nullptr;
  QLineEdit* Edit11 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* koi8 = nullptr;
  QRadioButton* Win = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QFileDialog* OD1 = nullptr;

 public slots:
  void Button1Click();
  void Button2Click();
  void SpeedButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildNetworking();
  QWidget* BuildGeneral();
  void FormShow();
  bool GateAddressGiven();
  void ApplyFields();
  void EnableSave();
  bool Edit1KeyPress(const QKeyEvent& key) const;
  bool Edit8KeyPress(const QKeyEvent& key) const;
  void Edit6Exit();
  void Edit9Exit();

  NewsService& main_;
  bool filling_ = false;
};

}  // namespace drav
