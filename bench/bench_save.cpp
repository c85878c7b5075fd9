// Saves a 6000 x 4000 8-bit picture through the save node (JPEG HIGH and
// MIDDLE, 16-bit TIFF, PNG, JPEG with the Adobe RGB transform) and, beside
// each in the same run, times FreeImage_Save of an equal bitmap with the same
// flags; FreeImage's JPEG at quality 95 is given for scale. The node's time
// includes its bitmap fill, profile, temporary file and rename.
//
//   bench_save [output folder] [--runs N]
// The folder must hold (or receives copies of) sRGB.icc and AdobeRGB.icc:
// the node reads them from the working folder. Without a folder the bench
// works in a temporary folder of its own, removed at the end.

#include "MedianMillis.h"

#include "algorithms/CAlgorithmSave.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

SPropertyValue text(const QString& v) { return SPropertyValue(PT_STRING, CAny(v)); }

} // namespace

int main(int argc, char** argv)
{
    QString folder;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    QTemporaryDir scratch;
    if (folder.isEmpty()) {
        if (!scratch.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(scratch.errorString()));
            return 1;
        }
        folder = scratch.path();
    }
    const QString data = QStringLiteral(BRIVANE_TEST_DATA_DIR);
    QDir::setCurrent(folder);
    QFile::copy(data + "/icc/sRGB.icc", "sRGB.icc");
    QFile::copy(data + "/icc/AdobeRGB1998.icc", "AdobeRGB.icc");

    const int width = 6000, height = 4000;
    cv::Mat picture(height, width, CV_8UC3);
    cv::randu(picture, 0, 256);
    // Photographs compress; noise does not: a gradient with mild noise.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec3b& p = picture.at<cv::Vec3b>(y, x);
            p = cv::Vec3b(static_cast<uchar>((x / 24 + p[0] / 16) & 255), static_cast<uchar>((y / 16 + p[1] / 16) & 255),
                          static_cast<uchar>(((x + y) / 40 + p[2] / 16) & 255));
        }

    CBase base(QDir(folder).filePath("bench_save.cfg"), QMap<QString, QString>());
    CObjectManager manager(&base);
    PropertyValueMap none;
    none.insert("name", text("Picture"));
    auto* source = dynamic_cast<CImageEntity*>(manager.createObject(nullptr, "ImageEntity", none, false, false));
    source->addImage(picture);
    PropertyValueMap values;
    values.insert("name", text("Saver"));
    values.insert("source_name", text("Picture"));
    auto* node = dynamic_cast<CAlgorithmSave*>(manager.createObject(nullptr, "AlgorithmSaveImage", values, false, false));
    if (!source || !node) {
        std::fprintf(stderr, "cannot make the scene\n");
        return 1;
    }
    node->setLoadFileName(QString());

    auto bitmapOf = [&](bool sixteen) {
        FIBITMAP* b = sixteen ? FreeImage_AllocateT(FIT_RGB16, width, height, 48) : FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            const uchar* row = picture.ptr(y);
            BYTE* line = FreeImage_GetScanLine(b, height - 1 - y);
            if (sixteen) {
                auto* out = reinterpret_cast<FIRGB16*>(line);
                for (int x = 0; x < width; ++x)
                    out[x] = FIRGB16{static_cast<WORD>(row[3 * x + 2] * 256), static_cast<WORD>(row[3 * x + 1] * 256),
                                     static_cast<WORD>(row[3 * x] * 256)};
            } else {
                std::memcpy(line, row, static_cast<size_t>(width) * 3);
            }
        }
        return b;
    };

    struct Case {
        const char* name;
        const char* file;
        int quality;
        bool sixteen;
        int colorSpace;
        FREE_IMAGE_FORMAT format;
        int flags;
    };
    const Case cases[] = {
        {"JPEG HIGH", "bench.jpg", CAlgorithmSave::HIGH, false, 0, FIF_JPEG, JPEG_QUALITYSUPERB},
        {"JPEG MIDDLE", "bench.jpg", CAlgorithmSave::MIDDLE, false, 0, FIF_JPEG, JPEG_QUALITYGOOD},
        {"TIFF 16-bit", "bench.tif", 0, true, 0, FIF_TIFF, TIFF_NONE},
        {"PNG", "bench.png", 0, false, 0, FIF_PNG, 0},
        {"JPEG MIDDLE Adobe RGB", "bench.jpg", CAlgorithmSave::MIDDLE, false, 1, FIF_JPEG, JPEG_QUALITYGOOD},
    };
    std::printf("%-24s %12s %14s %7s\n", "case", "node ms", "FreeImage ms", "ratio");
    for (const Case& c : cases) {
        node->enableWork(false);
        node->setQualityType(c.quality);
        node->setIsTif16(c.sixteen);
        node->setSaveImagePath(QDir(folder).filePath(c.file));
        node->enableWork(true);
        source->setColorSpace(c.colorSpace);
        const double nodeMs = millis([&] { node->work(true); }, c.format == FIF_PNG ? 1 : runs);
        if (node->getLastError(nullptr) < 0) {
            std::fprintf(stderr, "%s: the node failed\n", c.name);
            return 1;
        }
        FIBITMAP* b = bitmapOf(c.sixteen);
        const std::string out = QDir(folder).filePath(QString("reference_") + c.file).toStdString();
        const double ownMs
            = millis([&] { FreeImage_Save(c.format, b, out.c_str(), c.flags); }, c.format == FIF_PNG ? 1 : runs);
        FreeImage_Unload(b);
        std::printf("%-24s %12.1f %14.1f %7.2f\n", c.name, nodeMs, ownMs, nodeMs / ownMs);
    }
    FIBITMAP* b = bitmapOf(false);
    const std::string out = QDir(folder).filePath("reference_q95.jpg").toStdString();
    std::printf("%-24s %12s %14.1f\n", "FreeImage JPEG q95", "", millis([&] { FreeImage_Save(FIF_JPEG, b, out.c_str(), 95); }, runs));
    FreeImage_Unload(b);
    return 0;
}
