// The log window: a read-only list of stamped log lines in a fixed font with a Close button,
// the newest line kept in view.
#include "desktop/log_window.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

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

  closeButton = LayOutAboveCloseButton(*this, *logLines);
  logLines->setMinimumSize(630, 330);
  CentreOnScreen(*this);
}

void LogWindow::AddLine(const QString& text) {
  logLines->appendPlainText(StampedLogLine(text, QDateTime::currentDateTime()));
}

}  // namespace drav
