#pragma once
// The balloon's frame: its body and tail filled with the three-colour
// gradient (RGB(228,228,228) at the top and at half height, white at the
// bottom), a black border one pixel wide with square corners, and under it
// the shadow, 5 to the right and 3 down, darkening by 60 % with edges that
// soften over 7 pixels. Drawn once per pop-up; the content goes on top.

#include <QImage>
#include <QMargins>
#include <QRegion>

#include "runtime/ui/q_tip_placement.h"

inline constexpr int kShadowRight = 5;
inline constexpr int kShadowDown = 3;
inline constexpr int kShadowSoftness = 7;
// What the shadow adds to the shape on the right and below.
inline constexpr int kShadowSpread = kShadowSoftness / 2;
inline constexpr QMargins kShadowMargins(0, 0, kShadowRight + kShadowSpread, kShadowDown + kShadowSpread);

// Border and margins between the body's edge and its content.
inline constexpr int kBalloonBorder = 1;
inline constexpr int kBalloonMargin = 12;

// An image of the placement's shape (its top left corner at 0,0) grown by
// kShadowMargins; transparent where neither the balloon nor its shadow is.
QImage DrawBalloonFrame(const BalloonPlacement& placement, bool withShadow);

// The body and its tail alone, in the frame's coordinates: the part of the
// balloon that takes presses.
QRegion BalloonShapeRegion(const BalloonPlacement& placement);

// The pixels of `image` that are not fully transparent.
QRegion DrawnRegion(const QImage& image);

// The gradient's grey at row `row` of a body `height` rows high.
int BalloonGradientAt(int row, int height);
