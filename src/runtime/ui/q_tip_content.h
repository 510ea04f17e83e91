#pragma once
// The balloon's content: the pieces of a markup laid out in lines, drawn in
// the balloon's style sheet, and asked which link lies under a point.
//
// Lines run top to bottom; <br> ends a line (an empty one is a line of the
// body font's height), a rule takes a row of its own across the content, and
// a <br> right after a rule only ends the rule's row. Text and pictures on a
// line share its baseline. A markup larger than `maxSize` is cut off there,
// so a huge one costs no more to measure and draw than a screenful.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "runtime/core/balloon_markup_reader.h"

class QFontMetrics;
class QPainter;

class BalloonContent final {
 public:
  // `pictures` is the balloon's picture list; a piece naming a picture that
  // is not in it shows nothing.
  BalloonContent(const BalloonMarkup& markup, const std::vector<QImage>& pictures, QSize maxSize);

  QSize size() const { return size_; }

  // Draws the content with its top left corner at `origin`; pieces of
  // `hoveredLink` in their hover style.
  void Paint(QPainter& painter, QPoint origin, int hoveredLink) const;

  // The link under `point` (content coordinates), or -1.
  int LinkAt(QPoint point) const;
  // The link's event text as it stood in the markup.
  const Text& LinkText(int link) const;

  // What a screen reader reads: the text line by line, each link's words (a
  // picture says what its "Description" text says), and where a link lies.
  QString SpokenText() const;
  int LinkCount() const { return static_cast<int>(links_.size()); }
  QString LinkWords(int link) const;
  QRect LinkRect(int link) const;

  // The body rule of the style sheet: 9 pt, black, 宋体 then Verdana.
  static QFont BodyFont();

 private:
  struct Box final {
    QRect rect;
    int baseline = 0;  // kText: y of the baseline
    QString text;      // kText
    std::optional<std::uint32_t> color;
    int link = -1;
    int picture = -1;  // kPicture
    PictureLook look = PictureLook::kNormal;
    PictureLook hotLook = PictureLook::kNormal;
  };
  struct Rule final {
    int y = 0;
    QColor color;
  };

  void AddBox(Box box, int ascent);
  void EndLine(const QFontMetrics& metrics);

  QFont font_;
  std::vector<QImage> pictures_;
  std::vector<QImage> lightPictures_;
  std::vector<Text> links_;
  std::vector<Box> boxes_;
  std::vector<Rule> rules_;
  QSize maxSize_;
  QSize size_;

  // The line being laid out.
  std::size_t lineStart_ = 0;
  int lineX_ = 0;
  int lineAscent_ = 0;
  int lineDescent_ = 0;
  int y_ = 0;
  bool ruleRowOpen_ = false;
};
