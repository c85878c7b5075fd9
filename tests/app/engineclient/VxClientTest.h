#pragma once

// What the engine client's tests share: the test pictures, pictures written
// into the working folder (brackets, a 16-bit TIFF), a load that waits for its
// three answers, and looks into the client's scene.

#include "BracketSynth.h"
#include "ClientFixture.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "PictureDifference.h"

#include "CTMOThread.h"

#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

#include <FreeImage.h>

#include <QFile>
#include <QImage>
#include <QStringList>

#include <opencv2/core.hpp>

#include <cmath>

namespace VxClientTest {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");
const QString kLeaf = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kde_FallenLeaf_2560x1600.jpg");
const QString kCourtyard = QStringLiteral(BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr");

// The kept tone-mapping values after a reset, ids 0 to 5.
constexpr int kDefaultToneMapping[6] = {0, 58, 45, 42, 0, 58};

inline QImage toQImage(const cv::Mat& bgr)
{
    QImage image(bgr.cols, bgr.rows, QImage::Format_RGB888);
    for (int y = 0; y < bgr.rows; ++y) {
        const uchar* from = bgr.ptr<uchar>(y);
        uchar* to = image.scanLine(y);
        for (int x = 0; x < bgr.cols; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return image;
}

// A 16-bit RGB TIFF of smooth gradients, written through the image library.
inline bool writeTiff16(const QString& path, int width, int height)
{
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGB16, width, height);
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x) {
            line[x].red = static_cast<WORD>(60000.0 * x / width + 1000);
            line[x].green = static_cast<WORD>(50000.0 * y / height + 2000);
            line[x].blue = static_cast<WORD>(30000);
        }
    }
    const QByteArray name = QFile::encodeName(path);
    const bool saved = FreeImage_Save(FIF_TIFF, bitmap, name.constData(), 0);
    FreeImage_Unload(bitmap);
    return saved;
}

} // namespace VxClientTest

// A client fixture with the helpers of the client's tests.
class VxClient : public ClientFixture {
protected:
    Vesk::CImageEntity* entity(const char* name)
    {
        return dynamic_cast<Vesk::CImageEntity*>(client().getObjectManager()->findObject(QString::fromLatin1(name), 0));
    }

    // A deep copy of an entity's first picture.
    QImage picture(const char* name)
    {
        Vesk::CImageEntity* found = entity(name);
        if (!found)
            return QImage();
        found->lock();
        QImage copy;
        if (found->getImageCount() > 0)
            if (QImage* image = found->getQImage(0))
                copy = image->copy();
        found->unlock();
        return copy;
    }

    // Loads as the main window does and waits for the three answers of a
    // load; false when one does not come.
    bool load(const QString& paths, int cmdId)
    {
        client().loadImages(paths, false, false, static_cast<Vesk::CommandId>(cmdId), 0, 0, 1024, 768);
        client().firstToneMapPending = true;
        return waitFor(QStringLiteral("updateWorkingImg"), cmdId) && waitFor(QStringLiteral("updatePreview"), cmdId)
            && waitFor(QStringLiteral("updateSmallPreview"), cmdId);
    }

    // Three 8-bit PNG exposures (-2, 0, +2 EV) of the courtyard scene in the
    // working folder, joined by ";" as the main window passes a merge set.
    QString writeBracket()
    {
        const cv::Mat& scene = courtyardScene();
        QStringList paths;
        for (int ev : {-2, 0, 2}) {
            const QString file = path(QStringLiteral("bracket_%1.png").arg(ev + 2));
            if (!VxClientTest::toQImage(BracketSynth::expose(scene, ev, CV_8U)).save(file))
                return QString();
            paths << file;
        }
        return paths.join(QLatin1Char(';'));
    }

    // Runs the event loop until no worker of class W is left.
    template <typename W> bool waitForNo()
    {
        return ClientAnswers::waitUntil([this] { return client().findChildren<W*>().isEmpty(); });
    }

    // A round trip through both post-process workers: every answer of a
    // command posted before it has arrived once it returns.
    bool barrier(int cmdId = 77)
    {
        client().refreshAlgorithm(Vesk::AlgorithmParameterId::Recompute, static_cast<Vesk::CommandId>(cmdId));
        return waitFor(QStringLiteral("updatePreview"), cmdId) && waitFor(QStringLiteral("updateSmallPreview"), cmdId);
    }
};
