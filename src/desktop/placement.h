// How the dialogs appear: a fixed frame with only the system menu and the close box, and
// centred on the screen once, when they are created, so later showings stay where moved.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace drav {

inline void UseDialogFrame(QWidget& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
}

inline void CentreOnScreen(QWidget& window) {
  window.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

}  // namespace drav
