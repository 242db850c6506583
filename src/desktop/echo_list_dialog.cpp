// The echo list window: the areas of areas.bbs with their base kind and, on request, the
// number of messages in each base.
#include "desktop/echo_list_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "desktop/placement.h"
#include "msgbase/area_list.h"
#include "msgbase/base_reader.h"
#include "msgbase/jam_reader.h"
#include "msgbase/msg_dir_reader.h"
#include "msgbase/squish_reader.h"
#include "core/text_fields.h"

namespace drav {

namespace {

constexpr int TagWidth = 26;

// Places a control at its laid-out position and size, wider where its text needs it.
void Place(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, std::max(width, control->sizeHint().width()), height);
}

}  // namespace

std::vector<std::string> EchoListLines(const std::string& areasBbsPath, bool withCounts,
                                       const GroupNaming& naming) {
  const AreaList areas = LoadAreaList(areasBbsPath, naming);
  std::vector<std::string> lines;
  for (const Area& area : areas.Areas()) {
    const std::string kind(1, area.kind);
    const std::string name = areas.NameOf(area);
    std::string line = "[" + kind + "] " + name;
    if (withCounts) {
      // The base of the first area with the tag, opened for its count alone.
      BaseReader base(areas.PathOf(area.tag), ReadMode::AsAsked);
      const std::int32_t messages = area.kind == 'M'   ? MsgDirArticleSpan(base).count
                                    : area.kind == 'J' ? JamMsgCount(base)
                                                       : SquishMsgCount(base);
      line = "[" + kind + "] " + PadRight(name, TagWidth) + std::to_string(messages);
    }
    lines.push_back(line);
  }
  return lines;
}

EchoListDialog::EchoListDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Echolist"));
  UseDialogFrame(*this);

  areaLines = new QListWidget(this);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(9);
  areaLines->setFont(fixed);
  QPalette palette = areaLines->palette();
  palette.setColor(QPalette::Text, Qt::black);
  areaLines->setPalette(palette);
  areaLines->setUniformItemSizes(true);
  areaLines->setGeometry(5, 5, 300, 312);

  showCountsCheck = new QCheckBox(QStringLiteral("Show total messages"), this);
  Place(showCountsCheck, 75, 325, 118, 14);
  refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
  Place(refreshButton, 71, 345, 60, 20);
  closeButton = new QPushButton(QStringLiteral("Close"), this);
  Place(closeButton, 178, 345, 61, 20);
  connect(refreshButton, &QPushButton::clicked, this, &EchoListDialog::onRefreshClicked);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  int width = 308;
  int height = 370;
  for (QWidget* control : {static_cast<QWidget*>(showCountsCheck), static_cast<QWidget*>(refreshButton),
                           static_cast<QWidget*>(closeButton)}) {
    width = std::max(width, control->geometry().right() + 5);
    height = std::max(height, control->geometry().bottom() + 5);
  }
  setFixedSize(width, height);
  CentreOnScreen(*this);
}

void EchoListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  onRefreshClicked();
}

void EchoListDialog::SetAreasFile(const std::string& areasBbsPath, const GroupNaming& naming) {
  areasFile_ = areasBbsPath;
  naming_ = naming;
}

void EchoListDialog::onRefreshClicked() {
  areaLines->clear();
  for (const std::string& line : EchoListLines(areasFile_, showCountsCheck->isChecked(), naming_)) {
    areaLines->addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  }
}

}  // namespace drav
