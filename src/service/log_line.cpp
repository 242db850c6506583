// The log line's time stamp, and whether the journal gives one of its own.
#include "service/log_line.h"

#include <QtGlobal>

namespace drav {

QString StampedLogLine(const QString& text, const QDateTime& when) {
  return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate) + ' ' + text;
}

bool LogGoesToJournal() { return qEnvironmentVariableIsSet("JOURNAL_STREAM"); }

}  // namespace drav
