/*
 * Lays out balloon markup once, in the constructor, and answers painting, hit tests and text
 * queries from the stored boxes and rules. AddBox places pieces from left to right on the open
 * line; EndLine then fixes their vertical positions, so a box's top and baseline are final only
 * after it. Stored coordinates are relative to the content's top left corner, and Paint adds the
 * origin. A negative link number means no link.
 */
#include "runtime/ui/q_tip_content.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "runtime/ui/q_tip_picture.h"

namespace {

// Text is measured in runs of this many characters, so a line that passes the
// content's width stops being measured soon after.
constexpr qsizetype kRunLength = 256;
// A rule's row: this much room above and below its one pixel.
constexpr int kRuleSpace = 4;

}  // namespace

QFont BalloonContent::BodyFont() {
  QFont font;
  // 宋体 and Verdana first; where neither is installed, a CJK font that is.
  font.setFamilies({QStringLiteral(u"宋体"), QStringLiteral("Verdana"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPointSize(9);
  return font;
}

BalloonContent::BalloonContent(const BalloonMarkup& markup, const std::vector<QImage>& pictures,
                               QSize maxSize)
    : font_(BodyFont()), pictures_(pictures), links_(markup.links), maxSize_(maxSize) {
  // Each light copy has the same index as its source picture, which lets Paint choose between the
  // two lists.
  for (const QImage& picture : pictures_) lightPictures_.push_back(LightenPicture(picture));
  const QFontMetrics metrics(font_);
  int widest = 0;
  for (const BalloonPiece& piece : markup.pieces) {
    if (y_ >= maxSize_.height()) break;
    switch (piece.kind) {
      case BalloonPiece::Kind::kText: {
        // Text that would start past the right edge is dropped until a break or a rule starts a
        // new line; nothing wraps.
        if (lineX_ >= maxSize_.width()) break;
        const QString text = QString::fromStdU16String(GbkToUtf16(piece.text));
        for (qsizetype start = 0; start < text.size() && lineX_ < maxSize_.width();) {
          qsizetype length = std::min(kRunLength, text.size() - start);
          // A run must not split a surrogate pair, so a high half at its end moves to the next
          // run. With 300 units and a high half at index 255, the runs are 255 and 45 long.
          if (start + length < text.size() && text[start + length - 1].isHighSurrogate()) --length;
          Box box;
          box.text = text.mid(start, length);
          box.rect.setSize(QSize(metrics.horizontalAdvance(box.text), metrics.height()));
          box.color = piece.color;
          box.link = piece.link;
          AddBox(std::move(box), metrics.ascent());
          start += length;
        }
        break;
      }
      case BalloonPiece::Kind::kBreak:
        // A rule already takes a row of its own, so the first break right after it adds nothing; a
        // second one gives an empty line.
        if (ruleRowOpen_) {
          ruleRowOpen_ = false;
        } else {
          // EndLine resets lineX_, so the line's width has to be recorded first.
          widest = std::max(widest, lineX_);
          EndLine(metrics);
        }
        break;
      case BalloonPiece::Kind::kRule:
        if (lineStart_ < boxes_.size()) {
          widest = std::max(widest, lineX_);
          EndLine(metrics);
        }
        rules_.push_back({y_ + kRuleSpace, piece.color ? QColor::fromRgb(*piece.color) : QColor(Qt::black)});
        // The row is 9 pixels high: with y_ at 20 the rule lies at 24 and the next line starts at
        // 29.
        y_ += 2 * kRuleSpace + 1;
        ruleRowOpen_ = true;
        break;
      case BalloonPiece::Kind::kPicture: {
        if (piece.picture < 0 || std::size_t(piece.picture) >= pictures_.size()) break;
        if (lineX_ >= maxSize_.width()) break;
        Box box;
        box.rect.setSize(pictures_[std::size_t(piece.picture)].size());
        box.link = piece.link;
        box.picture = piece.picture;
        box.look = piece.look;
        box.hotLook = piece.hotLook;
        const int height = box.rect.height();
        // The whole height counts as ascent, which stands the picture on the text's baseline.
        AddBox(std::move(box), height);
        break;
      }
    }
  }
  // The last line may have no break after it and still needs its vertical positions.
  if (lineStart_ < boxes_.size()) {
    widest = std::max(widest, lineX_);
    EndLine(metrics);
  }
  size_ = QSize(std::min(widest, maxSize_.width()), std::min(y_, maxSize_.height()));
}

void BalloonContent::AddBox(Box box, int ascent) {
  ruleRowOpen_ = false;
  box.rect.moveLeft(lineX_);
  box.baseline = ascent;  // until the line ends: the height above the baseline
  lineX_ += box.rect.width();
  lineAscent_ = std::max(lineAscent_, ascent);
  lineDescent_ = std::max(lineDescent_, box.rect.height() - ascent);
  boxes_.push_back(std::move(box));
}

void BalloonContent::EndLine(const QFontMetrics& metrics) {
  if (lineStart_ == boxes_.size()) {  // an empty line is as high as a line of text
    lineAscent_ = metrics.ascent();
    lineDescent_ = metrics.descent();
  }
  // Text with ascent 12 and descent 3 beside a picture 32 high, at y_ 0: the baseline is 32, the
  // picture's top 0, the text's top 20, and the next line starts at 35.
  const int baseline = y_ + lineAscent_;
  for (std::size_t i = lineStart_; i < boxes_.size(); ++i) {
    Box& box = boxes_[i];
    box.rect.moveTop(baseline - box.baseline);
    box.baseline = baseline;
  }
  y_ += lineAscent_ + lineDescent_;
  lineStart_ = boxes_.size();
  lineX_ = 0;
  lineAscent_ = 0;
  lineDescent_ = 0;
}

void BalloonContent::Paint(QPainter& painter, QPoint origin, int hoveredLink) const {
  painter.save();
  const QRect area(origin, size_);
  painter.setClipRect(area, Qt::IntersectClip);
  for (const Rule& rule : rules_) {
    painter.fillRect(QRect(area.left(), origin.y() + rule.y, area.width(), 1), rule.color);
  }
  QFont hoverFont = font_;
  hoverFont.setUnderline(true);
  for (const Box& box : boxes_) {
    const QRect rect = box.rect.translated(origin);
    if (!rect.intersects(area)) continue;
    const bool hovered = box.link >= 0 && box.link == hoveredLink;
    if (box.picture >= 0) {
      const PictureLook look = hovered ? box.hotLook : box.look;
      const auto index = std::size_t(box.picture);
      painter.drawImage(rect.topLeft(),
                        look == PictureLook::kLight ? lightPictures_[index] : pictures_[index]);
      continue;
    }
    // a:link is blue without an underline, a:hover underlined; a font
    // element's colour wins over both.
    QColor color = box.link >= 0 ? QColor(Qt::blue) : QColor(Qt::black);
    if (box.color) color = QColor::fromRgb(*box.color);
    painter.setPen(color);
    painter.setFont(hovered ? hoverFont : font_);
    painter.drawText(QPoint(rect.left(), origin.y() + box.baseline), box.text);
  }
  painter.restore();
}

// Takes a point relative to the content; parts of a link cut off by the size limit do not respond.
int BalloonContent::LinkAt(QPoint point) const {
  if (!QRect(QPoint(0, 0), size_).contains(point)) return -1;
  for (const Box& box : boxes_) {
    if (box.link >= 0 && box.rect.contains(point)) return box.link;
  }
  return -1;
}

const Text& BalloonContent::LinkText(int link) const {
  // Static, because the function returns a reference that must outlive the call.
  static const Text none;
  if (link < 0 || std::size_t(link) >= links_.size()) return none;
  return links_[std::size_t(link)];
}

QString BalloonContent::SpokenText() const {
  QString spoken;
  int lastBaseline = 0;
  for (const Box& box : boxes_) {
    if (box.text.isEmpty()) continue;
    // Boxes of one line share a baseline, so a changed baseline marks a new line.
    if (!spoken.isEmpty() && box.baseline != lastBaseline) spoken += QLatin1Char('\n');
    spoken += box.text;
    lastBaseline = box.baseline;
  }
  return spoken;
}

QString BalloonContent::LinkWords(int link) const {
  QString words;
  QString pictureWords;
  for (const Box& box : boxes_) {
    if (box.link != link) continue;
    words += box.text;
    if (box.picture >= 0)
      pictureWords += pictures_[std::size_t(box.picture)].text(QStringLiteral("Description"));
  }
  // Picture descriptions count only for a link without any text.
  return words.isEmpty() ? pictureWords : words;
}

// Unites the link's boxes, so for a link over several lines the result may also cover other text;
// LinkAt tests the single boxes instead. The result is empty when no box has the link.
QRect BalloonContent::LinkRect(int link) const {
  QRect area;
  for (const Box& box : boxes_) {
    if (box.link == link) area |= box.rect;
  }
  return area & QRect(QPoint(0, 0), size_);
}
