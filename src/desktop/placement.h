// How the dialogs appear: a fixed frame with only the system menu and the close box, centred
// on the screen once, when they are created, so later showings stay where moved; and the
// windows that show one list above a Close button.
#pragma once

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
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

// Lays the window out as its content above a Close button at the right, which closes it;
// gives the button.
inline QPushButton* LayOutAboveCloseButton(QWidget& window, QWidget& content) {
  auto* closeButton = new QPushButton(QStringLiteral("Close"), &window);
  QObject::connect(closeButton, &QPushButton::clicked, &window, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(&content);
  layout->addLayout(buttons);
  return closeButton;
}

}  // namespace drav
