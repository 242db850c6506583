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

  QFrame* framePanel = nullptr;
  QLabel* pictureLabel = nullptr;
  QLabel* productLabel = nullptr;
  QLabel* versionLabel = nullptr;
  QLabel* makerLabel = nullptr;
  QPushButton* okButton = nullptr;
};

}  // namespace drav
