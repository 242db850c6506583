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

  QListWidget* areaLines = nullptr;
  QCheckBox* showCountsCheck = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* closeButton = nullptr;

 public slots:
  void onRefreshClicked();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace drav
