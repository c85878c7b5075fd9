#pragma once

// Steps the journeys over one opened picture share, on top of
// AcceptanceTest: waiting until the preview has settled after a change, the
// adjustment panel's sliders by their row, and reading a saved picture file
// back with FreeImage (pixels, ICC profile, EXIF).

#include "AcceptanceFixture.h"
#include "AlgorithmSliderTable.h"
#include "CAlgorithmWidget.h"
#include "CCurveWidget.h"
#include "PictureDifference.h"

#include "picturefiles/FileIccProfile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QSlider>
#include <QString>

class JourneyTest : public AcceptanceTest
{
protected:
    // The panel's slider of one row of the slider table.
    QSlider* panelSlider(AlgorithmSliderTable::RowIndex row)
    {
        return child<QSlider>(AlgorithmSliderTable::rows()[size_t(row)].sliderName);
    }

    // Until the view shows a picture other than `before` and has kept it, the
    // window not busy, for a quiet half second (the engine sends the newest
    // request's picture last). False when no new picture comes.
    [[nodiscard]] bool waitForNewPreview(const QImage& before, int timeoutMs = 120000)
    {
        if (!waitUntil([&] { return !view()->image().isNull() && view()->image() != before; }, timeoutMs))
            return false;
        return waitForQuietPreview(timeoutMs);
    }

    // Until the view's picture has stayed the same, the window not busy, for
    // a quiet half second.
    [[nodiscard]] bool waitForQuietPreview(int timeoutMs = 120000)
    {
        QDeadlineTimer deadline(timeoutMs);
        qint64 key = view()->image().cacheKey();
        QElapsedTimer quiet;
        quiet.start();
        while (!deadline.hasExpired()) {
            QTest::qWait(50);
            const qint64 now = view()->image().cacheKey();
            if (now != key || window().isBusy() || view()->isPreparingImage()) {
                key = now;
                quiet.restart();
            } else if (quiet.elapsed() >= 500) {
                return true;
            }
        }
        return false;
    }

    // A picture file read back: its pixels as 24-bit RGB, its ICC profile
    // and how many main EXIF entries it holds.
    struct SavedPicture
    {
        QImage image;
        int bitsPerSample = 0;
        QByteArray icc;
        unsigned exifEntries = 0;
    };

    // Whether `icc` is a profile Little CMS opens, of an RGB colour space.
    static bool isRgbProfile(const QByteArray& icc)
    {
        cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        if (!profile)
            return false;
        const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
        cmsCloseProfile(profile);
        return rgb;
    }

    static SavedPicture readSaved(const QString& path)
    {
        SavedPicture saved;
        const QByteArray name = QFile::encodeName(path);
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
        if (format == FIF_UNKNOWN)
            return saved;
        FIBITMAP* bitmap = FreeImage_Load(format, name.constData(), 0);
        if (!bitmap)
            return saved;
        const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
        saved.bitsPerSample = type == FIT_RGB16 || type == FIT_RGBA16 ? 16 : 8;
        if (FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap); icc && icc->data && icc->size > 0)
            saved.icc = QByteArray(static_cast<const char*>(icc->data), int(icc->size));
        if (saved.icc.isEmpty() && format == FIF_PNG)
            saved.icc = Vesk::FileIccProfile::pngProfile(path);
        saved.exifEntries = FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap);
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
        FreeImage_Unload(bitmap);
        if (!rgb)
            return saved;
        const int width = int(FreeImage_GetWidth(rgb));
        const int height = int(FreeImage_GetHeight(rgb));
        saved.image = QImage(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            // FreeImage's rows run bottom up, its samples in BGR order here.
            const BYTE* line = FreeImage_GetScanLine(rgb, height - 1 - y);
            uchar* out = saved.image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                out[3 * x + 0] = line[3 * x + FI_RGBA_RED];
                out[3 * x + 1] = line[3 * x + FI_RGBA_GREEN];
                out[3 * x + 2] = line[3 * x + FI_RGBA_BLUE];
            }
        }
        FreeImage_Unload(rgb);
        return saved;
    }
};
