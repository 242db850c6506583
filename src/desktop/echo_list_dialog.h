// The echo list window: the areas of areas.bbs with their base kind and, on request, the
// number of messages in each base.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "msgbase/area_list.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace drav {

// The lines of the echo list for the areas of an areas file, read now: "[J] NAME" with the
// area's served name under the naming, or with counts the name padded to 26 characters and
// followed by the base's message count (-1 when unreadable).
std::vector<std::string> EchoListLines(const std::string& areasBbsPath, bool withCounts,
                                       const GroupNaming& naming = {});

class EchoListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EchoListDialog(QWidget* parent = nullptr);
  // The areas file the list shows, under the naming of its served names; it is read again at
  // each showing and refresh.
  void SetAreasFile(const std::string& areasBbsPath, const GroupNaming& naming = {});

  QListWidget* areaLines = nullptr;
  QCheckBox* showCountsCheck = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* closeButton = nullptr;

 private:
  std::string areasFile_;
  GroupNaming naming_;

 public:

 public slots:
  void onRefreshClicked();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace drav
