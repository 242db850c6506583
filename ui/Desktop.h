// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#pragma once

#include <memory>

#include "AboutDialog.h"
#include "SettingsDialog.h"
#include "AuthorDialog.h"
#include "MainWindow.h"
#include "EchoListDialog.h"

namespace drav {

// The main window owns the other windows; they live as long as it does.
struct DesktopWindows {
  std::unique_ptr<MainWindow> form1;
  SettingsDialog* form2 = nullptr;
  AboutDialog* aboutBox = nullptr;
  AuthorDialog* aboutBox1 = nullptr;
  EchoListDialog* form3 = nullptr;
};

DesktopWindows CreateWindows();

}  // namespace drav
