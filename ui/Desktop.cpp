// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#include "Desktop.h"

namespace drav {

DesktopWindows CreateWindows() {
  DesktopWindows windows;
  windows.form1 = std::make_unique<TForm1>();
  TForm1* owner = windows.form1.get();
  windows.form2 = new TForm2(owner->Service(), owner);
  windows.aboutBox = new TAboutBox(owner);
  windows.aboutBox1 = new TAboutBox1(owner);
  windows.form3 = new TForm3(owner);
  owner->SetWindows({windows.form2, windows.aboutBox, windows.aboutBox1, windows.form3});
  return windows;
}

}  // namespace drav
