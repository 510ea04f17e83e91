#pragma once
// The balloon's picture list: its one picture, the download picture, drawn in
// code, and the lightened look that "style=l" asks for.

#include <QImage>

inline constexpr int kDownloadPictureWidth = 130;
inline constexpr int kDownloadPictureHeight = 60;

// A green push button, glossy and lighter in its upper half, darker in its
// lower half, a bright green check mark at its left and "下载" in white with a
// dark shadow at its right; transparent outside its rounded outline.
QImage DrawDownloadPicture();

// Each colour channel times 1.25, at most 255; transparency as it was.
QImage LightenPicture(const QImage& picture);
