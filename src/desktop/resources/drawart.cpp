// Draws the desktop program's artwork: the program icon, the tray icon, the picture of the
// author box and its background tile. Run it as `dravart DIR` and commit the PNGs it writes.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cstdio>

namespace {

QImage Canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A round lamp as the main window shows one for a busy connection.
void DrawLamp(QPainter& p, const QRectF& r) {
  QRadialGradient glow(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 1.6);
  glow.setColorAt(0, QColor(200, 255, 200));
  glow.setColorAt(0.5, QColor(0, 230, 0));
  glow.setColorAt(1, QColor(0, 120, 0));
  p.setBrush(glow);
  p.setPen(QPen(QColor(20, 60, 20), r.width() / 10));
  p.drawEllipse(r);
}

// A folded news sheet with a headline bar and text lines.
void DrawSheet(QPainter& p, const QRectF& r, int lines) {
  p.setPen(QPen(QColor(40, 50, 70), r.width() / 24));
  p.setBrush(QColor(250, 250, 245));
  QPainterPath sheet;
  const qreal fold = r.width() / 4;
  sheet.moveTo(r.topLeft());
  sheet.lineTo(r.right() - fold, r.top());
  sheet.lineTo(r.right(), r.top() + fold);
  sheet.lineTo(r.bottomRight());
  sheet.lineTo(r.bottomLeft());
  sheet.closeSubpath();
  p.drawPath(sheet);
  p.setBrush(QColor(215, 215, 205));
  p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                           QPointF(r.right(), r.top() + fold)}));
  const qreal margin = r.width() / 7;
  const qreal step = (r.height() - 2 * margin) / (lines + 1);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(180, 30, 30));
  p.drawRect(QRectF(r.left() + margin, r.top() + margin, r.width() / 2.4, step * 0.7));
  p.setBrush(QColor(90, 100, 120));
  for (int i = 1; i <= lines; ++i) {
    const qreal width = (i % 3 == 0) ? r.width() * 0.45 : r.width() - 2 * margin;
    p.drawRect(QRectF(r.left() + margin, r.top() + margin + step * i + step * 0.3, width, step * 0.35));
  }
}

QImage ProgramIcon(int size) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient back(0, 0, 0, s);
  back.setColorAt(0, QColor(40, 90, 170));
  back.setColorAt(1, QColor(15, 40, 95));
  p.setBrush(back);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.18, s * 0.18);
  DrawSheet(p, QRectF(s * 0.18, s * 0.14, s * 0.52, s * 0.64), size >= 48 ? 6 : 3);
  DrawLamp(p, QRectF(s * 0.56, s * 0.58, s * 0.34, s * 0.34));
  return image;
}

// Three figures side by side: the team of developers.
QImage AuthorPicture() {
  QImage image = Canvas(80, 95);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 95);
  sky.setColorAt(0, QColor(190, 215, 245));
  sky.setColorAt(1, QColor(245, 240, 220));
  p.fillRect(image.rect(), sky);
  struct Figure { qreal x, y, scale; QColor shirt; };
  const Figure team[] = {{18, 50, 0.85, QColor(60, 120, 60)}, {62, 50, 0.85, QColor(150, 70, 40)},
                         {40, 44, 1.0, QColor(40, 70, 150)}};
  for (const Figure& f : team) {
    const qreal head = 11 * f.scale;
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(f.shirt);
    p.drawRoundedRect(QRectF(f.x - 16 * f.scale, f.y + head * 0.9, 32 * f.scale, 60 * f.scale), 12 * f.scale,
                      12 * f.scale);
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QPointF(f.x, f.y), head, head);
  }
  p.setPen(QPen(QColor(30, 40, 60), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.75, 0.75, 78.5, 93.5));
  return image;
}

// A pale tile whose pattern repeats every 40 pixels, so tiles laid 40 pixels apart, each
// 45 pixels wide, overlap without a seam.
QImage BackgroundTile() {
  QImage image(45, 45, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(228, 234, 244));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int dx = -40; dx <= 40; dx += 40) {
    for (int dy = -40; dy <= 40; dy += 40) {
      p.setBrush(QColor(205, 215, 235));
      p.drawEllipse(QPointF(10 + dx, 10 + dy), 5, 3);
      p.setBrush(QColor(214, 226, 214));
      p.drawEllipse(QPointF(30 + dx, 30 + dy), 5, 3);
    }
  }
  return image;
}

bool Write(const QImage& image, const QString& dir, const char* name) {
  const QString path = dir + "/" + name;
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dravart DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const bool written = Write(ProgramIcon(64), dir, "drav.png") && Write(ProgramIcon(32), dir, "tray.png") &&
                       Write(AuthorPicture(), dir, "author.png") && Write(BackgroundTile(), dir, "tile.png");
  return written ? 0 : 1;
}
