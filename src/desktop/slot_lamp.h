// The lamp of one connection slot in the main window: an ellipse with a fill and an outline
// colour, reporting the mouse moving over it and pressing it with its slot number.
#pragma once

#include <QColor>
#include <QWidget>

namespace drav {

class SlotLamp : public QWidget {
  Q_OBJECT

 public:
  SlotLamp(int slotNo, QWidget* parent);

  int SlotNo() const { return slotNo_; }
  QColor Fill() const { return fill_; }
  QColor Outline() const { return outline_; }
  void SetFill(const QColor& colour);
  void SetOutline(const QColor& colour);
  void SetOutlineWidth(int width);

 signals:
  void hovered(int slotNo);
  void pressed(int slotNo);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int slotNo_;
  QColor fill_;
  QColor outline_;
  int outlineWidth_ = 1;
};

}  // namespace drav
