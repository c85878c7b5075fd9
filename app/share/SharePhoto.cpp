#include "SharePhoto.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <FreeImage.h>
#include <lcms2.h>

#include <cstdio>
#include <memory>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

constexpr int kLongSide = 1600;

// Converts the 24-bit picture in place from the profile `embedded` to sRGB.
bool convertToSrgb(FIBITMAP* picture, const FIICCPROFILE* embedded, const QByteArray& srgb)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(embedded->data, embedded->size);
    cmsHPROFILE to = cmsOpenProfileFromMem(srgb.constData(), static_cast<cmsUInt32Number>(srgb.size()));
    cmsHTRANSFORM transform = nullptr;
    if (from && to)
        transform = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    if (!transform)
        return false;
    const unsigned w = FreeImage_GetWidth(picture);
    for (int y = static_cast<int>(FreeImage_GetHeight(picture)) - 1; y >= 0; --y) {
        BYTE* line = FreeImage_GetScanLine(picture, y);
        cmsDoTransform(transform, line, line, w);
    }
    cmsDeleteTransform(transform);
    return true;
}

} // namespace

namespace SharePhoto {

QSize uploadSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return {0, 0};
    if (w <= kLongSide && h <= kLongSide)
        return {w, h};
    if (w < h)
        return {static_cast<int>(double(w) / h * kLongSide), kLongSide};
    return {kLongSide, static_cast<int>(double(h) / w * kLongSide)};
}

Outcome prepareForUpload(const QString& photoPath, const QString& srgbProfilePath)
{
    Outcome outcome;
    const QByteArray path = QFile::encodeName(photoPath);
    Bitmap loaded(FreeImage_Load(FIF_JPEG, path.constData(), JPEG_DEFAULT));
    if (!loaded)
        return outcome;
    outcome.loaded = true;
    const QSize size = uploadSize(static_cast<int>(FreeImage_GetWidth(loaded.get())),
                                  static_cast<int>(FreeImage_GetHeight(loaded.get())));
    if (size.isEmpty())
        return outcome;
    Bitmap scaled(FreeImage_Rescale(loaded.get(), size.width(), size.height(), FILTER_BILINEAR));
    if (!scaled)
        return outcome;

    QByteArray srgb;
    QFile profile(srgbProfilePath);
    if (profile.open(QIODevice::ReadOnly))
        srgb = profile.readAll();
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(loaded.get());
    if (!srgb.isEmpty() && embedded && embedded->data && embedded->size > 0
        && FreeImage_GetBPP(scaled.get()) == 24 && convertToSrgb(scaled.get(), embedded, srgb)) {
        FreeImage_CreateICCProfile(scaled.get(), srgb.data(), static_cast<long>(srgb.size()));
        outcome.converted = true;
    } else {
        // A copy of the picture may carry the source's profile along: it
        // must not claim a profile its pixels no longer (or never) had.
        FreeImage_DestroyICCProfile(scaled.get());
    }

    // Written beside the file and renamed over it: a failed save leaves the
    // picture the main window saved.
    const QString temporary = photoPath + QStringLiteral(".part");
    const QByteArray tmp = QFile::encodeName(temporary);
    if (!FreeImage_Save(FIF_JPEG, scaled.get(), tmp.constData(), JPEG_QUALITYGOOD)) {
        QFile::remove(temporary);
        return outcome;
    }
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (::rename(tmp.constData(), path.constData()) != 0) {
        QFile::remove(temporary);
        return outcome;
    }
    outcome.size = size;
    outcome.written = true;
    return outcome;
}

} // namespace SharePhoto
