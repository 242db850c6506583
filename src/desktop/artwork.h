// The program's own pictures, compiled into it as resources: the program and tray icons,
// the author picture and the background tile of the author box.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace drav {

QIcon ProgramIcon();
QIcon TrayIcon();
QPixmap ProgramPicture();
QPixmap AuthorPicture();
QPixmap BackgroundTile();

}  // namespace drav
