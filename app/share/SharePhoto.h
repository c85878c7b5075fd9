#pragma once

// The picture as it goes to the sharing service: at most 1600 pixels on its
// long side, colour-converted from its embedded profile to sRGB with that
// profile attached, and re-encoded as a JPEG of good quality (75). Runs in
// the upload's worker thread; touches only the files it is given.

#include <QSize>
#include <QString>

namespace SharePhoto {

// The upload size of a w x h picture: unchanged when neither side exceeds
// 1600, else the long side 1600 and the other scaled in proportion,
// truncated toward zero; empty for an empty picture.
QSize uploadSize(int w, int h);

struct Outcome {
    bool loaded = false;     // the file read as a JPEG
    QSize size;              // the size written (when `written`)
    bool converted = false;  // converted to sRGB and given the sRGB profile
    bool written = false;    // the new JPEG replaced the file
};

// Rewrites the JPEG at `photoPath` in place as told above. `srgbProfilePath`
// is the sRGB profile file; when it is missing, when the picture carries no
// profile or a profile does not open, the picture goes unconverted and
// without a profile. On any failure the file is left as it was.
Outcome prepareForUpload(const QString& photoPath, const QString& srgbProfilePath);

} // namespace SharePhoto
