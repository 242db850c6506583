// The program's about box: its picture, product and version lines, and who makes it.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace drav {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QPushButton* OKButton = nullptr;

 public slots:
  void OKButtonClick();
};

}  // namespace drav
