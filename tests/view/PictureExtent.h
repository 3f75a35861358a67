#pragma once
// Where a mesh shows in a picture of it on a black background, and what a picture of
// a whole fitted mesh must show: all of it, with background on every side, and at
// least half of the shorter side.
#include <QImage>
#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>

namespace pictureextent {
// The background is black; a lit mesh is brighter than this everywhere it shows (codecs
// blur the edges of a movie's frames a little).
inline bool IsBackground(QRgb C, int Tolerance)
{
    return std::max({qRed(C), qGreen(C), qBlue(C)}) <= Tolerance;
}

struct TExtent {
    QRect Drawn; // the smallest rectangle holding every pixel of the mesh
    bool BorderIsBackground = true;
};

inline TExtent ExtentOf(const QImage &Picture, int Tolerance)
{
    TExtent e;
    int left = Picture.width(), top = Picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            if (IsBackground(Picture.pixel(x, y), Tolerance))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right >= 0)
        e.Drawn = QRect(QPoint(left, top), QPoint(right, bottom));
    e.BorderIsBackground =
        right >= 0 && left > 0 && top > 0 && right < Picture.width() - 1 && bottom < Picture.height() - 1;
    return e;
}

// What a picture of the mesh must show: all of it, and at least half the shorter side.
inline void ExpectWholeAndLarge(const QImage &Picture, int Tolerance)
{
    const TExtent e = ExtentOf(Picture, Tolerance);
    ASSERT_FALSE(e.Drawn.isEmpty()) << "nothing drawn";
    EXPECT_TRUE(e.BorderIsBackground) << "the mesh touches the edge: drawn over (" << e.Drawn.x() << ", "
                                      << e.Drawn.y() << ") " << e.Drawn.width() << " x " << e.Drawn.height();
    const bool wide = Picture.width() >= Picture.height();
    const int across = wide ? e.Drawn.height() : e.Drawn.width();
    const int shorter = std::min(Picture.width(), Picture.height());
    EXPECT_GE(2 * across, shorter) << "the mesh covers " << across << " of " << shorter << " pixels";
}
} // namespace pictureextent
