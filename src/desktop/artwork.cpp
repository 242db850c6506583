// The program's own pictures, compiled into it as resources: the program and tray icons,
// the author picture and the background tile of the author box.
#include "desktop/artwork.h"

#include <QString>

// The resources live in a static library; they are registered on first use so that the
// linker cannot leave them out.
static void RegisterArtwork() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(drav);
    return true;
  }();
  (void)registered;
}

namespace drav {

namespace {

QPixmap Picture(const char* name) {
  RegisterArtwork();
  return QPixmap(QStringLiteral(":/drav/") + QLatin1String(name));
}

}  // namespace

QIcon ProgramIcon() { return QIcon(Picture("drav.png")); }
QIcon TrayIcon() { return QIcon(Picture("tray.png")); }
QPixmap ProgramPicture() { return Picture("drav.png"); }
QPixmap AuthorPicture() { return Picture("author.png"); }
QPixmap BackgroundTile() { return Picture("tile.png"); }

}  // namespace drav
