// The main window: one lamp per connection slot, the grid with the selected slot's group,
// last command and peer, the status bar, the menus that drive the service, and the tray.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <array>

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

class NewsService;
class AboutDialog;
class AuthorDialog;
class SettingsDialog;
class EchoListDialog;

// The application's title.
inline constexpr const char* ApplicationTitle = "Drav nntp server";

// An ellipse with a fill and an outline colour and a numeric tag, reporting mouse moves and
// presses with its tag.
class TShape : public QWidget {
  Q_OBJECT

 public:
  TShape(int tag, QWidget* parent);

  int Tag() const { return tag_; }
  QColor Brush() const { return brush_; }
  QColor Pen() const { return pen_; }
  void SetBrush(const QColor& colour);
  void SetPen(const QColor& colour);
  void SetPenWidth(int width);

 signals:
  void mouseMoved(int tag);
  void mousePressed(int tag);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int tag_;
  QColor brush_;
  QColor pen_;
  int penWidth_ = 1;
};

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

  void SetWindows(const Windows& windows);
  NewsService& Service() { return *main; }
  // Leaves the program in the tray, or minimised in the task bar where there is no tray.
  void ShowAtStart();

  // The controls, reachable like a designer's fields.
  QFrame* Panel2 = nullptr;
  QScrollArea* gb1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QFrame* Panel3 = nullptr;
  QTableWidget* SG1 = nullptr;
  QStatusBar* sb1 = nullptr;
  std::array<QLabel*, 2> sb1Panels{};
  QSystemTrayIcon* Tray = nullptr;
  QTimer* Timer1 = nullptr;
  std::array<TShape*, 8> Lamps{};

  QAction* Start1 = nullptr;
  QAction* Stop1 = nullptr;
  QAction* Restart1 = nullptr;
  QAction* NetworkSettings1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Logging1 = nullptr;
  QAction* Traffic1 = nullptr;
  QAction* Echolist1 = nullptr;
  QAction* Disconnect1 = nullptr;
  QAction* AboutQOR1 = nullptr;
  QAction* AboutAuthor1 = nullptr;
  QAction* onTop1 = nullptr;
  QMenu* PopupMenu1 = nullptr;

  int SelectedSlot = 1;
  int HoverSlot = 0;

 public slots:
  void Timer1Timer();
  void Start1Click();
  void Stop1Click();
  void Restart1Click();
  void NetworkSettings1Click();
  void Exit1Click();
  void Echolist1Click();
  void Disconnect1Click();
  void AboutQOR1Click();
  void AboutAuthor1Click();
  void onTop1Click();
  void apptotray();
  void TrayClick();
  void sb1Click();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildControls();
  void BuildMenus();
  void FitWindow();
  void LayOutLamps();
  void gbMouseMove(int tag);
  void gb1MouseMove();
  void gb1MouseDown(int tag);
  void mainError(const QString& text);
  void mainData(int slotNo);
  void SetCell(int row, const QString& text);
  bool TrayAvailable() const;

  NewsService* main = nullptr;
  QWidget* lampBox_ = nullptr;
  QElapsedTimer HoverTime;
  Windows windows_;
};

}  // namespace drav
