/*
 * Draws the download button with QPainter at a fixed pixel size, and makes brightened copies of
 * pictures. The button is built up in layers, each covering part of the one before: body, gloss,
 * outline, check mark, caption. That order matters, since the outline has to cover the edges of
 * the fills.
 */
#include "runtime/ui/q_tip_picture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral(u"黑体"), QStringLiteral(u"宋体"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC")});
  // Sized in pixels, not points, so the caption keeps its proportion to the fixed-size picture
  // whatever the screen's resolution.
  font.setPixelSize(26);
  font.setBold(true);
  return font;
}

}  // namespace

QImage DrawDownloadPicture() {
  QImage picture(kDownloadPictureWidth, kDownloadPictureHeight, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // The half-pixel inset centres the one-pixel outline on pixel centres, so it fills whole pixels
  // instead of smearing over two.
  const QRectF outline(0.5, 0.5, kDownloadPictureWidth - 1, kDownloadPictureHeight - 1);
  QPainterPath button;
  button.addRoundedRect(outline, 9, 9);

  // The lower half: a deeper green that darkens towards the bottom.
  QLinearGradient body(0, 0, 0, kDownloadPictureHeight);
  body.setColorAt(0.0, QColor(58, 170, 40));
  body.setColorAt(1.0, QColor(18, 110, 14));
  painter.fillPath(button, body);

  // The upper half: a lighter gloss.
  QPainterPath gloss;
  gloss.addRoundedRect(QRectF(2, 2, kDownloadPictureWidth - 4, kDownloadPictureHeight / 2 - 1), 7, 7);
  QLinearGradient shine(0, 2, 0, kDownloadPictureHeight / 2);
  shine.setColorAt(0.0, QColor(210, 248, 190));
  shine.setColorAt(1.0, QColor(110, 205, 80));
  painter.fillPath(gloss, shine);

  painter.setPen(QPen(QColor(12, 78, 10), 1));
  painter.drawPath(button);

  // The check mark: bright green on a dark edge, so it stands out on the button.
  QPainterPath check;
  check.moveTo(12, 30);
  check.lineTo(23, 42);
  check.lineTo(43, 15);
  painter.setBrush(Qt::NoBrush);
  // The same path is stroked 10 wide and then 6 wide, which leaves a dark rim of 2 pixels on each
  // side.
  painter.setPen(QPen(QColor(10, 70, 8), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(check);
  painter.setPen(QPen(QColor(120, 255, 60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(check);

  // "下载": white on a dark shadow.
  const QString caption = QStringLiteral(u"下载");
  // Starts at column 50, clear of the check mark, whose wide stroke reaches about column 48.
  const QRect captionBox(50, 0, kDownloadPictureWidth - 56, kDownloadPictureHeight);
  painter.setFont(CaptionFont());
  painter.setPen(QColor(8, 48, 6, 220));
  painter.drawText(captionBox.translated(2, 2), Qt::AlignCenter, caption);
  painter.setPen(Qt::white);
  painter.drawText(captionBox, Qt::AlignCenter, caption);
  painter.end();
  picture.setText(QStringLiteral("Description"), caption);  // what a screen reader says of it
  return picture;
}

QImage LightenPicture(const QImage& picture) {
  // Scaling needs colours that aren't multiplied by alpha; otherwise a channel could end up larger
  // than its alpha. A channel of 200 becomes 250, and 208 would give 260 and is held at 255.
  QImage light = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < light.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(light.scanLine(y));
    for (int x = 0; x < light.width(); ++x) {
      const QRgb p = line[x];
      auto up = [](int channel) { return std::min(255, channel * 5 / 4); };
      line[x] = qRgba(up(qRed(p)), up(qGreen(p)), up(qBlue(p)), qAlpha(p));
    }
  }
  return light.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
