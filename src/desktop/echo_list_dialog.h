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

// The lines of the echo list for the areas of an areas file, read now: "[J] TAG", or with
// counts the tag padded to 26 characters and followed by the base's message count (-1 when
// unreadable).
std::vector<std::string> EchoListLines(const std::string& areasBbsPath, bool withCounts);

class EchoListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EchoListDialog(QWidget* parent = nullptr);
  // The areas file the list shows; it is read again at each showing and refresh.
  void SetAreasFile(const std::string& areasBbsPath);

  QListWidget* areaLines = nullptr;
  QCheckBox* showCountsCheck = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* closeButton = nullptr;

 private:
  std::string areasFile_;

 public:

 public slots:
  void onRefreshClicked();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace drav
