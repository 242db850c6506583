// The log window: the service's log lines, time-stamped, as dravd writes them to standard
// error, kept from the program's start (the newest lines, up to a bound) for the operator.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace drav {

class LogWindow : public QDialog {
  Q_OBJECT

 public:
  // Lines kept; older ones are dropped as new ones come.
  static constexpr int KeptLines = 5000;

  explicit LogWindow(QWidget* parent = nullptr);
  // Appends one event's line with the time stamp of now.
  void AddLine(const QString& text);

  QPlainTextEdit* logLines = nullptr;
  QPushButton* closeButton = nullptr;
};

}  // namespace drav
