#pragma once

// The pixel size of a picture file read from its header, without decoding
// the pixels: what the merge source picker compares. The size is the one the
// engine's thumbnail import reports for the same file (a JPEG or WebP picture
// turned by its EXIF orientation). An invalid QSize means the header cannot tell it the
// same way (camera raw files, whose thumbnail import reports the embedded
// preview's size; PhotoCD, which it reads at a sixteenth; a JPEG cut short,
// which the import refuses; unknown or unreadable files, and paths that lead
// to no regular file, such as a named pipe, which are never opened): the
// caller then asks the engine client as before. Any thread; no exceptions.

#include <QSize>
#include <QString>

QSize pictureHeaderSize(const QString& path);
