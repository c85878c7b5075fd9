#pragma once

// One box of a turned picture, computed without turning the whole picture:
// the same pixels as picture.transformed(turn, Qt::SmoothTransformation)
// .copy(box), but only the box is drawn and allocated. A full-size picture
// turned whole costs a second full-size buffer and most of a second.
// Safe from any thread (no shared state).

#include <QImage>
#include <QRect>
#include <QTransform>

QImage turnedCrop(const QImage& picture, const QTransform& turn, const QRect& box);
