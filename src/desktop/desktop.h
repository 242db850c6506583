// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#pragma once

#include <memory>

#include "desktop/about_dialog.h"
#include "desktop/author_dialog.h"
#include "desktop/echo_list_dialog.h"
#include "desktop/main_window.h"
#include "desktop/settings_dialog.h"

namespace drav {

// The main window owns the other windows; they live as long as it does.
struct DesktopWindows {
  std::unique_ptr<MainWindow> main;
  MainWindow::Windows dialogs;
};

DesktopWindows CreateWindows();

}  // namespace drav
