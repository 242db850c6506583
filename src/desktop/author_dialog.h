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

  QFrame* framePanel = nullptr;
  QLabel* pictureLabel = nullptr;
  QLabel* mailLink = nullptr;
  QLabel* webLink = nullptr;
  QLabel* backgroundTile = nullptr;  // holds the tile the box paints; never shown itself
  QPushButton* okButton = nullptr;

  bool Animating() const { return animation_.isActive(); }

 public slots:
  void onPictureClicked();
  void onMailLinkClicked();
  void onWebLinkClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintTiles();
  void ClearHighlights();
  void SetUnderlined(QLabel* label, bool underlined);
  void AnimationStep();

  QTimer animation_;
  int step_ = 0;
};

}  // namespace drav
