// The desktop program: the service with its status window, living in the system tray.
// Settings come from the configuration store; there are no options.
#include <QApplication>

#include "Artwork.h"
#include "Desktop.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(drav::ApplicationTitle));
  QApplication::setWindowIcon(drav::ProgramIcon());
  // Only closing the main window ends the program; a hidden main window and a closed echo
  // list do not.
  QApplication::setQuitOnLastWindowClosed(false);
  drav::DesktopWindows windows = drav::CreateWindows();
  windows.form1->ShowAtStart();
  return QApplication::exec();
}
