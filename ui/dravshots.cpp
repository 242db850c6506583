// Writes screenshots of the desktop program's windows into a directory: the main window
// (once a newsreader is connected, or after 20 seconds), the settings dialog's two tabs,
// the echo list with its counts and the two about boxes. Usage: dravshots DIR
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QTabWidget>
#include <cstdio>
#include <functional>

#include "Artwork.h"
#include "Desktop.h"
#include "Service.h"

namespace {

// Lets events run until the condition holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Lets a shown window lay itself out and paint: the events of a short moment.
void LetPaint() {
  QDeadlineTimer moment(300);
  while (!moment.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Shows the window, lets it paint, and writes what it shows.
bool Shoot(QWidget& window, const QDir& dir, const char* name) {
  window.show();
  window.raise();
  LetPaint();
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (window.grab().save(path, "PNG")) return true;
  std::fprintf(stderr, "dravshots: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dravshots DIR\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QApplication::setWindowIcon(drav::ProgramIcon());
  drav::DesktopWindows windows = drav::CreateWindows();
  drav::MainWindow& form1 = *windows.form1;

  form1.show();
  const drav::NNServ& first = form1.Service().Slots()[0];
  if (!WaitFor([&] { return first.Connected && !first.Group.empty(); }, 20000)) {
    std::fprintf(stderr, "dravshots: no newsreader selected a group; the main window shows none\n");
  }
  bool written = Shoot(form1, dir, "main.png");

  drav::SettingsDialog& settings = *windows.form2;
  settings.PageControl1->setCurrentWidget(settings.TabSheet2);
  written = Shoot(settings, dir, "settings-general.png") && written;
  settings.PageControl1->setCurrentWidget(settings.TabSheet1);
  written = Shoot(settings, dir, "settings-networking.png") && written;
  settings.hide();

  windows.form3->CheckBox1->setChecked(true);
  written = Shoot(*windows.form3, dir, "echolist.png") && written;
  windows.form3->hide();
  written = Shoot(*windows.aboutBox, dir, "about.png") && written;
  windows.aboutBox->hide();
  written = Shoot(*windows.aboutBox1, dir, "author.png") && written;
  windows.aboutBox1->hide();
  return written ? 0 : 1;
}
