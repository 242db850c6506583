// The echo list window: the areas of areas.bbs with their base kind and, on request, the
// number of messages in each base.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace drav {

// The lines of the echo list for the loaded area list: "[J] TAG", or with counts the tag
// padded to 26 characters and followed by the base's message count (-1 when unreadable).
std::vector<std::string> EchoListLines(bool withCounts);

class EchoListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EchoListDialog(QWidget* parent = nullptr);

  QListWidget* ListBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;

 public slots:
  void Button2Click();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace drav
