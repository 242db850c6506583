// The log window: a read-only list of stamped log lines in a fixed font with a Close button,
// the newest line kept in view.
#include "desktop/log_window.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/placement.h"
#include "service/log_line.h"

namespace drav {

LogWindow::LogWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Log"));
  UseDialogFrame(*this);

  logLines = new QPlainTextEdit(this);
  logLines->setReadOnly(true);
  logLines->setLineWrapMode(QPlainTextEdit::NoWrap);
  logLines->setMaximumBlockCount(KeptLines);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(9);
  logLines->setFont(fixed);

  closeButton = new QPushButton(QStringLiteral("Close"), this);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(logLines);
  layout->addLayout(buttons);
  logLines->setMinimumSize(630, 330);
  CentreOnScreen(*this);
}

void LogWindow::AddLine(const QString& text) {
  logLines->appendPlainText(StampedLogLine(text, QDateTime::currentDateTime()));
}

}  // namespace drav
