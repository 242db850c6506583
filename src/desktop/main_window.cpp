// The main window: one lamp per connection slot, the grid with the selected slot's group,
// last command and peer, the status bar, the menus that drive the service, and the tray.
#include "desktop/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/about_dialog.h"
#include "desktop/artwork.h"
#include "desktop/author_dialog.h"
#include "service/config_store.h"
#include "desktop/echo_list_dialog.h"
#include "desktop/feeds_window.h"
#include "desktop/log_window.h"
#include "service/news_service.h"
#include "desktop/settings_dialog.h"
#include "desktop/slot_lamp.h"
#include "msgbase/area_list.h"
#include "nntp/slots.h"
#include "core/settings.h"

namespace drav {

namespace {

// The window as laid out; it grows where the platform's fonts need more room.
constexpr int ClientWidth = 329;
constexpr int ClientHeight = 143;
constexpr int LampPanelHeight = 41;
constexpr int SplitterWidth = 3;
constexpr int GridRowHeight = 18;
constexpr int StatusPanelWidth = 50;
constexpr int HoverMilliseconds = 1000;

const QColor Lime(0, 255, 0);
const QColor Maroon(128, 0, 0);
const QColor Aqua(0, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Gray(128, 128, 128);

// Texts from the service core are byte strings; each byte shows as one character.
QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  service_ = new NewsService({}, this);
  setWindowTitle(QStringLiteral("Drav NNTP Server"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  LayOutLamps(DefaultSlots);
  BuildMenus();
  FitWindow();

  trayIcon = new QSystemTrayIcon(TrayIcon(), this);
  trayIcon->setToolTip(QStringLiteral("DRAV NNTP Server"));
  connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Context) onTrayClicked();
  });

  connect(service_, &NewsService::socketError, this, &MainWindow::ShowError);
  connect(service_, &NewsService::configurationProblem, this, &MainWindow::ShowError);
  connect(service_, &NewsService::slotActive, this, &MainWindow::ShowActiveSlot);
  logWindow = new LogWindow(this);
  connect(service_, &NewsService::logLine, logWindow, &LogWindow::AddLine);
  feedsWindow = new FeedsWindow(*service_, this);

  StartService();

  refreshTimer = new QTimer(this);
  refreshTimer->setInterval(100);
  connect(refreshTimer, &QTimer::timeout, this, &MainWindow::refreshView);
  refreshTimer->start();
}

MainWindow::~MainWindow() {
  // No more refreshes while the controls go away.
  refreshTimer->stop();
}

void MainWindow::SetWindows(const Windows& windows) {
  windows_ = windows;
  if (windows_.settings == nullptr) return;
  connect(windows_.settings, &SettingsDialog::applyRequested, this, &MainWindow::ApplySettings,
          Qt::UniqueConnection);
  connect(windows_.settings, &SettingsDialog::saveRequested, this, &MainWindow::ApplyAndStoreSettings,
          Qt::UniqueConnection);
}

void MainWindow::ApplySettings(const SettingsRecord& edited) {
  const QString port = QString::fromStdString(edited.Port);
  const bool moves = port != service_->Port();
  service_->ApplySettings(edited);
  if (moves) service_->MoveToPort(port);
}

void MainWindow::ApplyAndStoreSettings(const SettingsRecord& edited) {
  service_->ApplySettings(edited);
  SaveSettings(edited);
}

void MainWindow::BuildControls() {
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setHandleWidth(SplitterWidth);
  splitter->setChildrenCollapsible(false);

  lampPanel = new QFrame(splitter);
  auto* lampLayout = new QVBoxLayout(lampPanel);
  lampLayout->setContentsMargins(0, 0, 0, 0);
  lampScroller = new QScrollArea(lampPanel);
  lampScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lampScroller->setWidgetResizable(true);
  lampBox_ = new QWidget;
  lampBox_->setMouseTracking(true);
  lampBox_->installEventFilter(this);
  lampScroller->setWidget(lampBox_);
  lampLayout->addWidget(lampScroller);

  gridPanel = new QFrame(splitter);
  auto* gridLayout = new QVBoxLayout(gridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  connectionGrid = new QTableWidget(3, 2, gridPanel);
  connectionGrid->horizontalHeader()->hide();
  connectionGrid->verticalHeader()->hide();
  connectionGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connectionGrid->setSelectionMode(QAbstractItemView::NoSelection);
  connectionGrid->setFocusPolicy(Qt::NoFocus);
  connectionGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connectionGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connectionGrid->setColumnWidth(0, 100);
  connectionGrid->setColumnWidth(1, 204);
  const int rowHeight = std::max(GridRowHeight, fontMetrics().height() + 4);
  const std::array<QString, 3> captions = {QStringLiteral("Group:"), QStringLiteral("Last command:"),
                                           QStringLiteral("User's IP:")};
  for (int row = 0; row < 3; ++row) {
    connectionGrid->setRowHeight(row, rowHeight);
    auto* caption = new QTableWidgetItem(captions[row]);
    caption->setFlags(Qt::ItemIsEnabled);
    caption->setBackground(palette().button());
    connectionGrid->setItem(row, 0, caption);
    auto* value = new QTableWidgetItem;
    value->setFlags(Qt::ItemIsEnabled);
    connectionGrid->setItem(row, 1, value);
  }
  gridLayout->addWidget(connectionGrid);
  setCentralWidget(splitter);

  statusBarWidget = statusBar();
  statusBarWidget->setSizeGripEnabled(false);
  statusBarWidget->installEventFilter(this);
  for (int i = 0; i < 2; ++i) {
    statusPanels[i] = new QLabel(statusBarWidget);
    statusPanels[i]->setAlignment(Qt::AlignCenter);
    statusPanels[i]->setMinimumWidth(StatusPanelWidth);
    statusPanels[i]->installEventFilter(this);
  }
  // The error text needs more than the panel's 50 pixels to be read, so panel 1 takes the
  // rest of the bar.
  statusPanels[0]->setFixedWidth(std::max(StatusPanelWidth, statusPanels[0]->sizeHint().width()));
  statusBarWidget->addWidget(statusPanels[0]);
  statusBarWidget->addWidget(statusPanels[1], 1);
  statusPanels[0]->setText(QStringLiteral("1"));
}

// The client area as laid out, below the menu bar; taller or wider only where the fonts
// need it.
void MainWindow::FitWindow() {
  const int statusHeight = statusBarWidget->sizeHint().height();
  const int gridHeight = 3 * connectionGrid->rowHeight(0) + 2 * connectionGrid->frameWidth();
  const int gridPanelHeight = std::max(ClientHeight - LampPanelHeight - SplitterWidth - statusHeight, gridHeight);
  splitter->setSizes({LampPanelHeight, gridPanelHeight});
  const int width = std::max(ClientWidth, menuBar()->sizeHint().width());
  setFixedSize(width,
               menuBar()->sizeHint().height() + LampPanelHeight + SplitterWidth + gridPanelHeight + statusHeight);
}

void MainWindow::BuildMenus() {
  QMenu* service = menuBar()->addMenu(QStringLiteral("Service"));
  startAction = service->addAction(QStringLiteral("Start"), this, &MainWindow::onStartTriggered);
  startAction->setEnabled(false);
  stopAction = service->addAction(QStringLiteral("Stop"), this, &MainWindow::onStopTriggered);
  service->addSeparator();
  restartAction = service->addAction(QStringLiteral("Restart"), this, &MainWindow::onRestartTriggered);
  service->addSeparator();
  preferencesAction =
      service->addAction(QStringLiteral("Preferences..."), this, &MainWindow::onPreferencesTriggered);
  preferencesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  service->addSeparator();
  exitAction = service->addAction(QStringLiteral("Exit"), this, &MainWindow::onExitTriggered);

  QMenu* statistics = menuBar()->addMenu(QStringLiteral("Statistics"));
  loggingAction = statistics->addAction(QStringLiteral("Logging"));
  loggingAction->setCheckable(true);
  (new QActionGroup(statistics))->addAction(loggingAction);
  loggingAction->setEnabled(false);
  trafficAction = statistics->addAction(QStringLiteral("Traffic"));
  trafficAction->setEnabled(false);
  echoListAction = statistics->addAction(QStringLiteral("Echolist"), this, &MainWindow::onEchoListTriggered);
  echoListAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  logAction = statistics->addAction(QStringLiteral("Log"), this, &MainWindow::onLogTriggered);
  logAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  feedsAction = statistics->addAction(QStringLiteral("Feeds"), this, &MainWindow::onFeedsTriggered);

  QMenu* link = menuBar()->addMenu(QStringLiteral("Link"));
  disconnectAction = link->addAction(QStringLiteral("Disconnect"), this, &MainWindow::onDisconnectTriggered);
  disconnectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  aboutAction = help->addAction(QStringLiteral("About DRAV"), this, &MainWindow::onAboutTriggered);
  help->addSeparator();
  aboutAuthorAction = help->addAction(QStringLiteral("About author"), this, &MainWindow::onAboutAuthorTriggered);

  contextMenu = new QMenu(this);
  stayOnTopAction = contextMenu->addAction(QStringLiteral("on Top"), this, &MainWindow::onStayOnTopTriggered);
  stayOnTopAction->setCheckable(true);
}

void MainWindow::StartService() {
  service_->LoadConfiguration();
  // A listener that cannot open reports through the error event.
  service_->Start();
}

void MainWindow::LayOutLamps(int count) {
  while (static_cast<int>(lamps.size()) > count) {
    delete lamps.back();
    lamps.pop_back();
  }
  // Rows of lamps, as many as fit across the box; the box scrolls when they outgrow it.
  constexpr int LampsPerRow = (ClientWidth - 30 - 5) / 23 + 1;
  for (int i = static_cast<int>(lamps.size()) + 1; i <= count; ++i) {
    auto* lamp = new SlotLamp(i, lampBox_);
    lamp->SetFill(Maroon);
    lamp->SetOutline(Qt::black);
    lamp->setGeometry(5 + 23 * ((i - 1) % LampsPerRow), 4 + 14 * ((i - 1) / LampsPerRow), 20, 11);
    lamp->SetOutlineWidth(2);
    connect(lamp, &SlotLamp::pressed, this, &MainWindow::SelectSlot);
    connect(lamp, &SlotLamp::hovered, this, &MainWindow::HoverLamp);
    lamp->show();
    lamps.push_back(lamp);
  }
  const int rows = (count + LampsPerRow - 1) / LampsPerRow;
  lampBox_->setMinimumSize(5 + 23 * (std::min(count, LampsPerRow) - 1) + 20, 4 + 14 * (rows - 1) + 11);
  if (hoverSlot > count) hoverSlot = 0;
  if (selectedSlot > count) SelectSlot(1);
}

void MainWindow::SetGridValue(int row, const QString& text) {
  QTableWidgetItem* cell = connectionGrid->item(row, 1);
  if (cell->text() != text) cell->setText(text);
}

void MainWindow::refreshView() {
  const SlotTable& table = service_->Slots();
  const int shown = ShownSlotCount(table);
  if (shown != static_cast<int>(lamps.size())) LayOutLamps(shown);
  // A slot the table has not built yet has served no connection: its fields are empty.
  const Session unused;
  const auto slotNumbered = [&](int slotNo) -> const Session& {
    return static_cast<std::size_t>(slotNo) <= table.size() ? table[slotNo - 1] : unused;
  };
  const Session& selected = slotNumbered(selectedSlot);
  SetGridValue(0, FromBytes(selected.Group.empty() ? selected.Group
                                                   : ServedGroupName(service_->Areas()->Naming(), selected.Group)));
  SetGridValue(1, FromBytes(selected.LastCommand));
  SetGridValue(2, FromBytes(selected.PeerIP + " " + selected.PeerHost));
  for (int i = 1; i <= shown; ++i) {
    const bool occupied = slotNumbered(i).Connected;
    SlotLamp* lamp = lamps[i - 1];
    if (i == hoverSlot) {
      lamp->SetFill(occupied ? Aqua : Yellow);
    } else {
      if (hoverSlot != 0 && hoverTime_.elapsed() > HoverMilliseconds) hoverSlot = 0;
      lamp->SetFill(occupied ? Lime : Maroon);
    }
    lamp->SetOutline(i == selectedSlot ? Red : Gray);
  }
}

void MainWindow::HoverLamp(int slotNo) {
  hoverTime_.start();
  hoverSlot = slotNo;
}

void MainWindow::EndHover() { hoverSlot = 0; }

void MainWindow::SelectSlot(int slotNo) {
  selectedSlot = slotNo;
  statusPanels[0]->setText(QString::number(slotNo));
}

void MainWindow::onStartTriggered() {
  startAction->setEnabled(false);
  stopAction->setEnabled(true);
  service_->Start();
}

void MainWindow::onStopTriggered() {
  startAction->setEnabled(true);
  stopAction->setEnabled(false);
  service_->Stop();
}

void MainWindow::onRestartTriggered() {
  startAction->setEnabled(false);
  stopAction->setEnabled(true);
  // The service listens again after a pause of one second, during which the window goes on
  // painting and the operator's commands go on working.
  service_->Restart();
}

void MainWindow::onPreferencesTriggered() {
  if (windows_.settings == nullptr) return;
  windows_.settings->Edit(service_->Settings(), service_->Port());
  windows_.settings->exec();
  // Ok may have opened the listener on a new port while the service was stopped.
  if (service_->Listening()) {
    startAction->setEnabled(false);
    stopAction->setEnabled(true);
  }
}

void MainWindow::onExitTriggered() {
  service_->Stop();
  close();
}

void MainWindow::onEchoListTriggered() {
  if (windows_.echoList == nullptr) return;
  windows_.echoList->SetAreasFile(service_->Settings().AreasBbsPath, GroupNamingOf(service_->Settings()));
  windows_.echoList->show();
  windows_.echoList->raise();
  windows_.echoList->activateWindow();
}

void MainWindow::onLogTriggered() {
  logWindow->show();
  logWindow->raise();
  logWindow->activateWindow();
}

void MainWindow::onFeedsTriggered() {
  feedsWindow->show();
  feedsWindow->raise();
  feedsWindow->activateWindow();
}

void MainWindow::onDisconnectTriggered() { service_->Disconnect(selectedSlot); }

void MainWindow::onAboutTriggered() {
  if (windows_.about != nullptr) windows_.about->exec();
}

void MainWindow::onAboutAuthorTriggered() {
  if (windows_.author != nullptr) windows_.author->exec();
}

void MainWindow::onStayOnTopTriggered() {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTopAction->isChecked());
  if (visible) show();
}

bool MainWindow::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MainWindow::ShowAtStart() {
  if (TrayAvailable()) {
    hideToTray();
  } else {
    showMinimized();
  }
}

void MainWindow::hideToTray() {
  trayIcon->show();
  hide();
}

void MainWindow::onTrayClicked() {
  trayIcon->hide();
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::onStatusBarClicked() { statusPanels[1]->clear(); }

void MainWindow::ShowError(const QString& text) { statusPanels[1]->setText(text); }

void MainWindow::ShowActiveSlot(int slotNo) { statusPanels[0]->setText(QString::number(slotNo)); }

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Without a tray the window stays in the task bar when minimised, or it could not be
  // reached again.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
    QTimer::singleShot(0, this, &MainWindow::hideToTray);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) { contextMenu->exec(event->globalPos()); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lampBox_ && event->type() == QEvent::MouseMove) {
    EndHover();
  } else if ((watched == statusBarWidget || watched == statusPanels[0] || watched == statusPanels[1]) &&
             event->type() == QEvent::MouseButtonPress) {
    onStatusBarClicked();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace drav
