// The main window: one lamp per connection slot, the grid with the selected slot's group,
// last command and peer, the status bar, the menus that drive the service, and the tray.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace drav {

class AboutDialog;
class AuthorDialog;
class EchoListDialog;
class FeedsWindow;
class LogWindow;
class NewsService;
class SettingsDialog;
class SlotLamp;
struct SettingsRecord;

// The application's title.
inline constexpr const char* ApplicationTitle = "Drav nntp server";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The other windows the menus open; created after the main window (see Desktop.h).
  struct Windows {
    SettingsDialog* settings = nullptr;
    AboutDialog* about = nullptr;
    AuthorDialog* author = nullptr;
    EchoListDialog* echoList = nullptr;
  };

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Takes the windows the menus open; the settings dialog's Ok and Save come back here.
  void SetWindows(const Windows& windows);
  // Puts settings edited in the dialog in force as a whole; a port other than the listener's
  // moves the listener to it, also when the service was stopped.
  void ApplySettings(const SettingsRecord& edited);
  // Puts edited settings in force as a whole and stores them; the listener stays.
  void ApplyAndStoreSettings(const SettingsRecord& edited);
  NewsService& Service() { return *service_; }
  // Leaves the program in the tray, or minimised in the task bar where there is no tray.
  void ShowAtStart();

  // The controls, reachable for the window tests and the screenshots.
  QFrame* lampPanel = nullptr;
  QScrollArea* lampScroller = nullptr;
  QSplitter* splitter = nullptr;
  QFrame* gridPanel = nullptr;
  QTableWidget* connectionGrid = nullptr;
  QStatusBar* statusBarWidget = nullptr;
  std::array<QLabel*, 2> statusPanels{};
  QSystemTrayIcon* trayIcon = nullptr;
  QTimer* refreshTimer = nullptr;
  // Lamp i belongs to slot i + 1: one for each slot the Slots setting offers, and for each
  // slot beyond it that still serves a connection.
  std::vector<SlotLamp*> lamps;

  QAction* startAction = nullptr;
  QAction* stopAction = nullptr;
  QAction* restartAction = nullptr;
  QAction* preferencesAction = nullptr;
  QAction* exitAction = nullptr;
  QAction* loggingAction = nullptr;
  QAction* trafficAction = nullptr;
  QAction* echoListAction = nullptr;
  QAction* logAction = nullptr;
  QAction* feedsAction = nullptr;
  // The log window, made with the main window so that it holds every line from the start.
  LogWindow* logWindow = nullptr;
  // The feeds window, which reads the service's feeds while it is shown.
  FeedsWindow* feedsWindow = nullptr;
  QAction* disconnectAction = nullptr;
  QAction* aboutAction = nullptr;
  QAction* aboutAuthorAction = nullptr;
  QAction* stayOnTopAction = nullptr;
  QMenu* contextMenu = nullptr;

  int selectedSlot = 1;
  int hoverSlot = 0;

 public slots:
  void refreshView();
  void onStartTriggered();
  void onStopTriggered();
  void onRestartTriggered();
  void onPreferencesTriggered();
  void onExitTriggered();
  void onEchoListTriggered();
  void onLogTriggered();
  void onFeedsTriggered();
  void onDisconnectTriggered();
  void onAboutTriggered();
  void onAboutAuthorTriggered();
  void onStayOnTopTriggered();
  void hideToTray();
  void onTrayClicked();
  void onStatusBarClicked();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartService();
  void BuildControls();
  void BuildMenus();
  void FitWindow();
  // Makes or drops lamps until there is one for each of the first count slots.
  void LayOutLamps(int count);
  void HoverLamp(int slotNo);
  void EndHover();
  void SelectSlot(int slotNo);
  void ShowError(const QString& text);
  void ShowActiveSlot(int slotNo);
  void SetGridValue(int row, const QString& text);
  bool TrayAvailable() const;

  NewsService* service_ = nullptr;
  QWidget* lampBox_ = nullptr;
  QElapsedTimer hoverTime_;
  Windows windows_;
};

}  // namespace drav
