#pragma once

// How far apart two rendered pictures are, for tests that compare what a
// view or a worker shows with what it should show.

#include <QImage>

#include <cstdlib>

// The mean absolute difference per sample (0 to 255) of two pictures of one
// size, compared as 24-bit RGB; 1e9 when their sizes differ or they are
// null, so that any "closer than" check fails.
inline double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return 1e9;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3.0);
}
