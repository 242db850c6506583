// Where the dialogs appear: centred on the screen, placed once when they are created, so
// that later showings keep wherever the operator moved them.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace drav {

inline void CentreOnScreen(QWidget& window) {
  window.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

}  // namespace drav
