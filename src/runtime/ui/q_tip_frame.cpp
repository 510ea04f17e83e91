/*
 * Paints the balloon's body, tail and shadow into one image and derives the region that takes
 * presses from the same pixels. One routine rasterises the opaque shape row by row without
 * antialiasing, and the frame and the press region both start from it, so they agree pixel for
 * pixel. For the shadow, the shape's coverage is copied at an offset into an alpha buffer,
 * blurred, scaled and written as black; the shape is then drawn over it.
 */
#include "runtime/ui/q_tip_frame.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr QRgb kBorder = qRgb(0, 0, 0);
constexpr int kTopGrey = 228;

QRgb Grey(int value) { return qRgb(value, value, value); }

// Both ends are inclusive and may come in either order, which lets the tail code serve both
// directions. Columns are clipped to the image but `y` is not, so it must be a valid row.
void Span(QImage& image, int y, int from, int to, QRgb color) {
  if (from > to) std::swap(from, to);
  auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
  for (int x = std::max(from, 0); x <= std::min(to, image.width() - 1); ++x) line[x] = color;
}

// The body and its tail, opaque, on a transparent image of the shape's size.
QImage DrawShape(const BalloonPlacement& placement) {
  const int width = placement.body.width();
  const int height = placement.body.height();
  QImage shape(placement.shape.size(), QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  const int bodyTop = placement.tailDown ? 0 : kTailLength;
  for (int row = 0; row < height; ++row)
    Span(shape, bodyTop + row, 0, width - 1, Grey(BalloonGradientAt(row, height)));
  Span(shape, bodyTop, 0, width - 1, kBorder);
  Span(shape, bodyTop + height - 1, 0, width - 1, kBorder);
  for (int row = 0; row < height; ++row) {
    Span(shape, bodyTop + row, 0, 0, kBorder);
    Span(shape, bodyTop + row, width - 1, width - 1, kBorder);
  }

  // The tail: an upright side at the tip's column and a slanted side from the
  // far end of the base to the tip. The base itself is open to the body.
  const int step = placement.baseToRight ? 1 : -1;
  const int tip = placement.tipColumn;
  const int baseRow = placement.tailDown ? bodyTop + height - 1 : bodyTop;
  const int baseEnd = tip + step * kTailBase;
  const QRgb baseColor = Grey(BalloonGradientAt(placement.tailDown ? height - 1 : 0, height));
  // Overwrites the border between the tail's two sides so that body and tail join. With the tip at
  // column 16 and the base to the right, baseEnd is 30 and columns 17 to 29 are opened.
  if (std::abs(baseEnd - tip) > 1) Span(shape, baseRow, tip + step, baseEnd - step, baseColor);
  // Beyond the body the gradient keeps its end colours.
  const QRgb tailColor = Grey(placement.tailDown ? 255 : kTopGrey);
  int previous = baseEnd;
  for (int j = 1; j <= kTailLength; ++j) {
    const int y = placement.tailDown ? baseRow + j : baseRow - j;
    const int slant = tip + step * (kTailBase - int(std::lround(double(kTailBase) * j / kTailLength)));
    if (std::abs(slant - tip) > 1) Span(shape, y, tip + step, slant - step, tailColor);
    Span(shape, y, tip, tip, kBorder);
    // The slant moves more than one column on some rows, so the border also fills the columns
    // skipped since the row before. With the tip at 16, row 3 has its slant at 26 and row 4 at 24,
    // so row 4 paints 24 and 25.
    Span(shape, y, slant, slant == previous ? slant : previous - step, kBorder);
    previous = slant;
  }
  return shape;
}

// Three passes of a three-pixel box blur along rows and along columns: a
// bell-shaped edge kShadowSoftness pixels deep.
void Soften(std::vector<int>& alpha, int width, int height) {
  std::vector<int> copy(alpha.size());
  for (int pass = 0; pass < kShadowSoftness / 2; ++pass) {
    copy = alpha;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int* row = &copy[std::size_t(y) * std::size_t(width)];
        const int sum = row[x] + (x > 0 ? row[x - 1] : 0) + (x + 1 < width ? row[x + 1] : 0);
        alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / 3;
      }
    }
    copy = alpha;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        auto at = [&](int yy) { return copy[std::size_t(yy) * std::size_t(width) + std::size_t(x)]; };
        const int sum = at(y) + (y > 0 ? at(y - 1) : 0) + (y + 1 < height ? at(y + 1) : 0);
        alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / 3;
      }
    }
  }
}

}  // namespace

QRegion BalloonShapeRegion(const BalloonPlacement& placement) { return DrawnRegion(DrawShape(placement)); }

QRegion DrawnRegion(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QRegion region;
  // Rows with the same spans as the row above only make its rectangles taller.
  std::vector<QRect> band;
  std::vector<QRect> row;
  for (int y = 0; y < argb.height(); ++y) {
    row.clear();
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width();) {
      if (qAlpha(line[x]) == 0) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < argb.width() && qAlpha(line[x]) != 0) ++x;
      row.emplace_back(from, y, x - from, 1);
    }
    const bool same = row.size() == band.size() &&
                      std::equal(row.begin(), row.end(), band.begin(), [](const QRect& a, const QRect& b) {
                        return a.left() == b.left() && a.width() == b.width();
                      });
    if (same) {
      // The band is still open, so its rectangles stretch down to this row. A blank row differs
      // from a band with spans and so closes it.
      for (QRect& rect : band) rect.setBottom(y);
      continue;
    }
    for (const QRect& rect : band) region += rect;
    band = row;
  }
  // The last band has no differing row after it to close it.
  for (const QRect& rect : band) region += rect;
  return region;
}

// Flat over the upper half, then linear up to 255 on the last row. For height 101, row 75 gives t
// = 0.75 and 228 + 14 = 242. The early return avoids dividing by zero.
int BalloonGradientAt(int row, int height) {
  if (height <= 1) return kTopGrey;
  const double t = double(row) / double(height - 1);
  if (t <= 0.5) return kTopGrey;
  return kTopGrey + int(std::lround((255 - kTopGrey) * (t - 0.5) * 2));
}

QImage DrawBalloonFrame(const BalloonPlacement& placement, bool withShadow) {
  const QImage shape = DrawShape(placement);
  // The margins are there even without a shadow, so the image size doesn't depend on `withShadow`.
  QImage frame(placement.shape.size().grownBy(kShadowMargins), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  if (withShadow) {
    const int width = frame.width();
    const int height = frame.height();
    std::vector<int> alpha(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < shape.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
      for (int x = 0; x < shape.width(); ++x) {
        if (qAlpha(line[x]) != 0) {
          alpha[std::size_t(y + kShadowDown) * std::size_t(width) + std::size_t(x + kShadowRight)] = 255;
        }
      }
    }
    Soften(alpha, width, height);
    for (int y = 0; y < height; ++y) {
      // Black stays valid premultiplied colour at any alpha; full coverage of 255 becomes 153.
      auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
      for (int x = 0; x < width; ++x) {
        // Black at 60 % opacity leaves 40 % of what lies beneath.
        line[x] = qRgba(0, 0, 0, alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] * 60 / 100);
      }
    }
  }
  QPainter painter(&frame);
  painter.drawImage(0, 0, shape);
  return frame;
}
