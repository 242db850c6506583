// The author box: a picture of the team behind DRAV, how to reach it by mail and on the
// web, and a tiled background; a click on the picture makes it shrink and grow back.
#pragma once

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;
class QPushButton;

namespace drav {

// Where the DRAV developers are reached; the labels show these and open them when clicked.
inline constexpr const char* AuthorMailLink = "mailto:drav-dev@example.org";
inline constexpr const char* AuthorWebLink = "https://example.org/drav";

class AuthorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AuthorDialog(QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* icon = nullptr;
  QLabel* Label2 = nullptr;  // the mail link
  QLabel* Label3 = nullptr;  // the web link
  QLabel* Image1 = nullptr;  // the background tile, never shown itself
  QPushButton* OKButton = nullptr;

  bool Animating() const { return animation_.isActive(); }

 public slots:
  void iconClick();
  void Label2Click();
  void Label3Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormPaint();
  void FormMouseMove();
  void SetUnderlined(QLabel* label, bool underlined);
  void AnimationStep();

  QTimer animation_;
  int step_ = 0;
};

}  // namespace drav
