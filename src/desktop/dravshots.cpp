// Writes screenshots of the desktop program's windows into a directory: the main window
// (once a newsreader is connected, or after 20 seconds), the settings dialog's two tabs,
// the echo list with its counts, the log window, the feeds window (once its feeds are through
// their backlog, or after 20 seconds) and the two about boxes. Usage: dravshots DIR
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QTabWidget>
#include <cstdio>
#include <functional>

#include "desktop/artwork.h"
#include "desktop/desktop.h"
#include "desktop/feeds_window.h"
#include "desktop/log_window.h"
#include "service/news_service.h"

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
  drav::MainWindow& mainWindow = *windows.main;

  mainWindow.show();
  const drav::Session& first = mainWindow.Service().Slots()[0];
  if (!WaitFor([&] { return first.Connected && !first.Group.empty(); }, 20000)) {
    std::fprintf(stderr, "dravshots: no newsreader selected a group; the main window shows none\n");
  }
  bool written = Shoot(mainWindow, dir, "main.png");

  drav::SettingsDialog& settings = *windows.dialogs.settings;
  settings.Edit(mainWindow.Service().Settings(), mainWindow.Service().Port());
  settings.tabs->setCurrentWidget(settings.generalPage);
  written = Shoot(settings, dir, "settings-general.png") && written;
  settings.tabs->setCurrentWidget(settings.networkingPage);
  written = Shoot(settings, dir, "settings-networking.png") && written;
  settings.hide();

  windows.dialogs.echoList->SetAreasFile(mainWindow.Service().Settings().AreasBbsPath,
                                          GroupNamingOf(mainWindow.Service().Settings()));
  windows.dialogs.echoList->showCountsCheck->setChecked(true);
  written = Shoot(*windows.dialogs.echoList, dir, "echolist.png") && written;
  windows.dialogs.echoList->hide();
  written = Shoot(*mainWindow.logWindow, dir, "log.png") && written;
  mainWindow.logWindow->hide();
  const auto fedThrough = [&] {
    const std::vector<drav::FeedStatus> feeds = mainWindow.Service().FeedStatuses();
    if (feeds.empty()) return false;
    for (const drav::FeedStatus& feed : feeds) {
      if (feed.backlog != 0 || feed.offered == 0) return false;
    }
    return true;
  };
  if (!WaitFor(fedThrough, 20000)) std::fprintf(stderr, "dravshots: the feeds are not through their backlog\n");
  written = Shoot(*mainWindow.feedsWindow, dir, "feeds.png") && written;
  mainWindow.feedsWindow->hide();
  written = Shoot(*windows.dialogs.about, dir, "about.png") && written;
  windows.dialogs.about->hide();
  written = Shoot(*windows.dialogs.author, dir, "author.png") && written;
  windows.dialogs.author->hide();
  return written ? 0 : 1;
}
