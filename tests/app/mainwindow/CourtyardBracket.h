#pragma once

// The -2/0/+2 EV bracket of the courtyard scene (tests/data), written as a
// camera writes it (IMG_0001.JPG to IMG_0003.JPG) and merged by a main
// window over a real engine client. Needs what RealClientWindow.h needs,
// FreeImage, OpenCV's core and OpenEXR (the scene is read with
// tests/engine/hdrmerge's ExrScene.h).

#include "BracketSynth.h"
#include "ExrScene.h"
#include "FreeImagePicture.h"
#include "RealClientWindow.h"

#include <FreeImage.h>

#include <QAction>
#include <QFile>
#include <QStringList>

class CourtyardMergeTest : public RealClientWindowTest
{
protected:
    // Writes the bracket into the working folder, shows the window and
    // merges it; false unless the merged picture is ready to be saved.
    [[nodiscard]] bool showMergedCourtyard()
    {
        const cv::Mat scene =
            BracketSynth::normaliseMedian(readExrScene(BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr"), 0.18);
        QStringList files;
        int index = 1;
        for (double ev : {-2.0, 0.0, 2.0}) {
            const QString file = path(QStringLiteral("IMG_000%1.JPG").arg(index++));
            FreeImageBitmap bitmap = bitmapFromPicture(BracketSynth::expose(scene, ev, CV_8U));
            if (!bitmap
                || !FreeImage_Save(FIF_JPEG, bitmap.get(), QFile::encodeName(file).constData(), JPEG_QUALITYSUPERB))
                return false;
            files << file;
        }
        if (!showWindow())
            return false;
        window().setMergeSources(files, false, false);
        return waitUntil([&] { return window().imageName() == QLatin1String("IMG_0001_1And2More"); })
               && waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); });
    }
};
