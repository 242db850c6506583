// The lamp of one connection slot in the main window: an ellipse with a fill and an outline
// colour, reporting the mouse moving over it and pressing it with its slot number.
#include "desktop/slot_lamp.h"

#include <QPainter>

namespace drav {

SlotLamp::SlotLamp(int slotNo, QWidget* parent) : QWidget(parent), slotNo_(slotNo) { setMouseTracking(true); }

void SlotLamp::SetFill(const QColor& colour) {
  if (colour == fill_) return;
  fill_ = colour;
  update();
}

void SlotLamp::SetOutline(const QColor& colour) {
  if (colour == outline_) return;
  outline_ = colour;
  update();
}

void SlotLamp::SetOutlineWidth(int width) {
  outlineWidth_ = width;
  update();
}

void SlotLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(outline_, outlineWidth_));
  painter.setBrush(fill_);
  const qreal inset = outlineWidth_ / 2.0;
  painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void SlotLamp::mouseMoveEvent(QMouseEvent*) { emit hovered(slotNo_); }

void SlotLamp::mousePressEvent(QMouseEvent*) { emit pressed(slotNo_); }

}  // namespace drav
