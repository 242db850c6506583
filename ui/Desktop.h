// The desktop program's windows, created once in their order: the main window (which starts
// the service), the settings dialog, the two about boxes and the echo list.
#pragma once

#include <memory>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

namespace drav {

// The main window owns the other windows; they live as long as it does.
struct DesktopWindows {
  std::unique_ptr<TForm1> form1;
  TForm2* form2 = nullptr;
  TAboutBox* aboutBox = nullptr;
  TAboutBox1* aboutBox1 = nullptr;
  TForm3* form3 = nullptr;
};

DesktopWindows CreateWindows();

}  // namespace drav
