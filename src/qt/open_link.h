// Opening a link (a mail or web address) with the desktop's handler for its scheme.
// Header only: it needs Qt's GUI module, which only the desktop program links.
#pragma once

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace drav {

// False when the desktop has no handler for the link.
inline bool OpenLink(const QString& link) { return QDesktopServices::openUrl(QUrl(link)); }

}  // namespace drav
