// The log line as a program writes it for the operator: the event, after an ISO 8601 local
// time stamp where no journal stamps it.
#pragma once

#include <QDateTime>
#include <QString>

namespace drav {

// "2026-12-22T09:30:00+01:00 TEXT": the time with its offset from UTC, then the text.
QString StampedLogLine(const QString& text, const QDateTime& when);

// True when standard error goes to the systemd journal (JOURNAL_STREAM is set), which
// stamps each line itself.
bool LogGoesToJournal();

}  // namespace drav
