// The desktop program: the service with its status window, living in the system tray.
// Settings come from the configuration store; there are no options.
#include <QApplication>
#include <csignal>

#include "desktop/artwork.h"
#include "desktop/desktop.h"
#include "service/process_limits.h"
#include "service/process_memory.h"

int main(int argc, char** argv) {
  drav::ReturnLargeBuffersWhenFreed();
  drav::RaiseOpenFileLimit();
  QApplication app(argc, argv);
  // A write past the file size limit must fail and be answered (441 for a post), not end
  // the program as SIGXFSZ does by default.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication::setApplicationName(QString::fromLatin1(drav::ApplicationTitle));
  QApplication::setWindowIcon(drav::ProgramIcon());
  // Only closing the main window ends the program; a hidden main window and a closed echo
  // list do not.
  QApplication::setQuitOnLastWindowClosed(false);
  drav::DesktopWindows windows = drav::CreateWindows();
  windows.main->ShowAtStart();
  return QApplication::exec();
}
