// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#include "Desktop.h"

namespace drav {

DesktopWindows CreateWindows() {
  DesktopWindows windows;
  windows.form1 = std::make_unique<MainWindow>();
  MainWindow* owner = windows.form1.get();
  windows.form2 = new SettingsDialog(owner->Service(), owner);
  windows.aboutBox = new AboutDialog(owner);
  windows.aboutBox1 = new AuthorDialog(owner);
  windows.form3 = new EchoListDialog(owner);
  owner->SetWindows({windows.form2, windows.aboutBox, windows.aboutBox1, windows.form3});
  return windows;
}

}  // namespace drav
