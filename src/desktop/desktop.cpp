// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#include "desktop/desktop.h"

namespace drav {

DesktopWindows CreateWindows() {
  DesktopWindows windows;
  windows.main = std::make_unique<MainWindow>();
  MainWindow* owner = windows.main.get();
  windows.dialogs.settings = new SettingsDialog(owner);
  windows.dialogs.about = new AboutDialog(owner);
  windows.dialogs.author = new AuthorDialog(owner);
  windows.dialogs.echoList = new EchoListDialog(owner);
  owner->SetWindows(windows.dialogs);
  return windows;
}

}  // namespace drav
