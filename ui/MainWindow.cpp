// The main window: one lamp per connection slot, the grid with the selected slot's group,
// last command and peer, the status bar, the menus that drive the service, and the tray.
#include "MainWindow.h"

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
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Artwork.h"
#include "Config.h"
#include "Service.h"
#include "AboutDialog.h"
#include "SettingsDialog.h"
#include "AuthorDialog.h"
#include "EchoListDialog.h"
#include "bases/AreaList.h"

namespace drav {

namespace {

// The window as laid out; it grows where the platform's fonts need more room.
constexpr int ClientWidth = 329;
constexpr int ClientHeight = 143;
constexpr int Panel2Height = 41;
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

TShape::TShape(int tag, QWidget* parent) : QWidget(parent), tag_(tag) { setMouseTracking(true); }

void TShape::SetBrush(const QColor& colour) {
  if (colour == brush_) return;
  brush_ = colour;
  update();
}

void TShape::SetPen(const QColor& colour) {
  if (colour == pen_) return;
  pen_ = colour;
  update();
}

void TShape::SetPenWidth(int width) {
  penWidth_ = width;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(pen_, penWidth_));
  painter.setBrush(brush_);
  const qreal inset = penWidth_ / 2.0;
  painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void TShape::mouseMoveEvent(QMouseEvent*) { emit mouseMoved(tag_); }

void TShape::mousePressEvent(QMouseEvent*) { emit mousePressed(tag_); }

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  main = new NewsService(this);
  setWindowTitle(QStringLiteral("Drav NNTP Server"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  BuildMenus();
  FitWindow();

  Tray = new QSystemTrayIcon(TrayIcon(), this);
  Tray->setToolTip(QStringLiteral("DRAV NNTP Server"));
  connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Context) TrayClick();
  });

  connect(main, &NewsService::socketError, this, &MainWindow::mainError);
  connect(main, &NewsService::slotActive, this, &MainWindow::mainData);

  FormCreate();

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  Timer1->start();
}

MainWindow::~MainWindow() {
  // FormDestroy: no more refreshes while the controls go away.
  Timer1->stop();
}

void MainWindow::SetWindows(const Windows& windows) { windows_ = windows; }

void MainWindow::BuildControls() {
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setHandleWidth(SplitterWidth);
  Splitter1->setChildrenCollapsible(false);

  Panel2 = new QFrame(Splitter1);
  auto* panel2Layout = new QVBoxLayout(Panel2);
  panel2Layout->setContentsMargins(0, 0, 0, 0);
  gb1 = new QScrollArea(Panel2);
  gb1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gb1->setWidgetResizable(true);
  lampBox_ = new QWidget;
  lampBox_->setMouseTracking(true);
  lampBox_->installEventFilter(this);
  gb1->setWidget(lampBox_);
  panel2Layout->addWidget(gb1);

  Panel3 = new QFrame(Splitter1);
  auto* panel3Layout = new QVBoxLayout(Panel3);
  panel3Layout->setContentsMargins(0, 0, 0, 0);
  SG1 = new QTableWidget(3, 2, Panel3);
  SG1->horizontalHeader()->hide();
  SG1->verticalHeader()->hide();
  SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG1->setSelectionMode(QAbstractItemView::NoSelection);
  SG1->setFocusPolicy(Qt::NoFocus);
  SG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SG1->setColumnWidth(0, 100);
  SG1->setColumnWidth(1, 204);
  const int rowHeight = std::max(GridRowHeight, fontMetrics().height() + 4);
  for (int row = 0; row < 3; ++row) {
    SG1->setRowHeight(row, rowHeight);
    auto* caption = new QTableWidgetItem;
    caption->setFlags(Qt::ItemIsEnabled);
    caption->setBackground(palette().button());
    SG1->setItem(row, 0, caption);
    auto* value = new QTableWidgetItem;
    value->setFlags(Qt::ItemIsEnabled);
    SG1->setItem(row, 1, value);
  }
  panel3Layout->addWidget(SG1);
  setCentralWidget(Splitter1);

  sb1 = statusBar();
  sb1->setSizeGripEnabled(false);
  sb1->installEventFilter(this);
  for (int i = 0; i < 2; ++i) {
    sb1Panels[i] = new QLabel(sb1);
    sb1Panels[i]->setAlignment(Qt::AlignCenter);
    sb1Panels[i]->setMinimumWidth(StatusPanelWidth);
    sb1Panels[i]->installEventFilter(this);
  }
  // The error text needs more than the panel's 50 pixels to be read, so panel 1 takes the
  // rest of the bar.
  sb1Panels[0]->setFixedWidth(std::max(StatusPanelWidth, sb1Panels[0]->sizeHint().width()));
  sb1->addWidget(sb1Panels[0]);
  sb1->addWidget(sb1Panels[1], 1);
  sb1Panels[0]->setText(QStringLiteral("1"));
}

// The client area as laid out, below the menu bar; taller or wider only where the fonts
// need it.
void MainWindow::FitWindow() {
  const int statusHeight = sb1->sizeHint().height();
  const int gridHeight = 3 * SG1->rowHeight(0) + 2 * SG1->frameWidth();
  const int panel3Height = std::max(ClientHeight - Panel2Height - SplitterWidth - statusHeight, gridHeight);
  Splitter1->setSizes({Panel2Height, panel3Height});
  const int width = std::max(ClientWidth, menuBar()->sizeHint().width());
  setFixedSize(width, menuBar()->sizeHint().height() + Panel2Height + SplitterWidth + panel3Height + statusHeight);
}

void MainWindow::BuildMenus() {
  QMenu* service = menuBar()->addMenu(QStringLiteral("Service"));
  Start1 = service->addAction(QStringLiteral("Start"), this, &MainWindow::Start1Click);
  Start1->setEnabled(false);
  Stop1 = service->addAction(QStringLiteral("Stop"), this, &MainWindow::Stop1Click);
  service->addSeparator();
  Restart1 = service->addAction(QStringLiteral("Restart"), this, &MainWindow::Restart1Click);
  service->addSeparator();
  NetworkSettings1 = service->addAction(QStringLiteral("Preferences..."), this, &MainWindow::NetworkSettings1Click);
  NetworkSettings1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  service->addSeparator();
  Exit1 = service->addAction(QStringLiteral("Exit"), this, &MainWindow::Exit1Click);

  QMenu* statistics = menuBar()->addMenu(QStringLiteral("Statistics"));
  Logging1 = statistics->addAction(QStringLiteral("Logging"));
  Logging1->setCheckable(true);
  (new QActionGroup(statistics))->addAction(Logging1);
  Logging1->setEnabled(false);
  Traffic1 = statistics->addAction(QStringLiteral("Traffic"));
  Traffic1->setEnabled(false);
  Echolist1 = statistics->addAction(QStringLiteral("Echolist"), this, &MainWindow::Echolist1Click);
  Echolist1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

  QMenu* link = menuBar()->addMenu(QStringLiteral("Link"));
  Disconnect1 = link->addAction(QStringLiteral("Disconnect"), this, &MainWindow::Disconnect1Click);
  Disconnect1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  AboutQOR1 = help->addAction(QStringLiteral("About DRAV"), this, &MainWindow::AboutQOR1Click);
  help->addSeparator();
  AboutAuthor1 = help->addAction(QStringLiteral("About author"), this, &MainWindow::AboutAuthor1Click);

  PopupMenu1 = new QMenu(this);
  onTop1 = PopupMenu1->addAction(QStringLiteral("on Top"), this, &MainWindow::onTop1Click);
  onTop1->setCheckable(true);
}

void MainWindow::FormCreate() {
  SG1->item(0, 0)->setText(QStringLiteral("Group:"));
  SG1->item(1, 0)->setText(QStringLiteral("Last command:"));
  SG1->item(2, 0)->setText(QStringLiteral("User's IP:"));
  LoadSettings();
  LoadAreaList();
  // A listener that cannot open reports through the error event.
  main->Start();
  SelectedSlot = 1;
  LayOutLamps();
}

void MainWindow::LayOutLamps() {
  int left = 5;
  int top = 4;
  int right = 0;
  int bottom = 0;
  for (int i = 1; i <= SlotCount; ++i) {
    auto* lamp = new TShape(i, lampBox_);
    lamp->SetBrush(Maroon);
    lamp->SetPen(Qt::black);
    if (left > ClientWidth - 30) {
      left = 5;
      top += 14;
    }
    lamp->setGeometry(left, top, 20, 11);
    right = std::max(right, left + 20);
    bottom = std::max(bottom, top + 11);
    left += 23;
    lamp->SetPenWidth(2);
    connect(lamp, &TShape::mousePressed, this, &MainWindow::gb1MouseDown);
    connect(lamp, &TShape::mouseMoved, this, &MainWindow::gbMouseMove);
    Lamps[i - 1] = lamp;
  }
  lampBox_->setMinimumSize(right, bottom);
}

void MainWindow::SetCell(int row, const QString& text) {
  QTableWidgetItem* cell = SG1->item(row, 1);
  if (cell->text() != text) cell->setText(text);
}

void MainWindow::Timer1Timer() {
  const SlotTable& table = main->Slots();
  const NNServ& selected = table[SelectedSlot - 1];
  SetCell(0, FromBytes(selected.Group));
  SetCell(1, FromBytes(selected.LastCommand));
  SetCell(2, FromBytes(selected.PeerIP + " " + selected.PeerHost));
  for (int i = 1; i <= SlotCount; ++i) {
    const bool occupied = table[i - 1].Connected;
    TShape* lamp = Lamps[i - 1];
    if (i == HoverSlot) {
      lamp->SetBrush(occupied ? Aqua : Yellow);
    } else {
      if (HoverSlot != 0 && HoverTime.elapsed() > HoverMilliseconds) HoverSlot = 0;
      lamp->SetBrush(occupied ? Lime : Maroon);
    }
    lamp->SetPen(i == SelectedSlot ? Red : Gray);
  }
}

void MainWindow::gbMouseMove(int tag) {
  HoverTime.start();
  HoverSlot = tag;
}

void MainWindow::gb1MouseMove() { HoverSlot = 0; }

void MainWindow::gb1MouseDown(int tag) {
  SelectedSlot = tag;
  sb1Panels[0]->setText(QString::number(tag));
}

void MainWindow::Start1Click() {
  Start1->setEnabled(false);
  Stop1->setEnabled(true);
  main->Start();
}

void MainWindow::Stop1Click() {
  Start1->setEnabled(true);
  Stop1->setEnabled(false);
  main->Stop();
}

void MainWindow::Restart1Click() {
  Start1->setEnabled(false);
  Stop1->setEnabled(true);
  // The service listens again after a pause of one second, during which the window goes on
  // painting and the operator's commands go on working.
  main->Restart();
}

void MainWindow::NetworkSettings1Click() {
  if (windows_.settings == nullptr) return;
  windows_.settings->exec();
  // Ok may have opened the listener on a new port while the service was stopped.
  if (main->Listening()) {
    Start1->setEnabled(false);
    Stop1->setEnabled(true);
  }
}

void MainWindow::Exit1Click() {
  main->Stop();
  close();
}

void MainWindow::Echolist1Click() {
  if (windows_.echoList == nullptr) return;
  windows_.echoList->show();
  windows_.echoList->raise();
  windows_.echoList->activateWindow();
}

void MainWindow::Disconnect1Click() { main->Disconnect(SelectedSlot); }

void MainWindow::AboutQOR1Click() {
  if (windows_.about != nullptr) windows_.about->exec();
}

void MainWindow::AboutAuthor1Click() {
  if (windows_.author != nullptr) windows_.author->exec();
}

void MainWindow::onTop1Click() {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop1->isChecked());
  if (visible) show();
}

bool MainWindow::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MainWindow::ShowAtStart() {
  if (TrayAvailable()) {
    apptotray();
  } else {
    showMinimized();
  }
}

void MainWindow::apptotray() {
  Tray->show();
  hide();
}

void MainWindow::TrayClick() {
  Tray->hide();
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::sb1Click() { sb1Panels[1]->clear(); }

void MainWindow::mainError(const QString& text) { sb1Panels[1]->setText(text); }

void MainWindow::mainData(int slotNo) { sb1Panels[0]->setText(QString::number(slotNo)); }

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Without a tray the window stays in the task bar when minimised, or it could not be
  // reached again.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
    QTimer::singleShot(0, this, &MainWindow::apptotray);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->exec(event->globalPos()); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lampBox_ && event->type() == QEvent::MouseMove) {
    gb1MouseMove();
  } else if ((watched == sb1 || watched == sb1Panels[0] || watched == sb1Panels[1]) &&
             event->type() == QEvent::MouseButtonPress) {
    sb1Click();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace drav
