// A photographer's batch run: a card's folder of bracketed JPEGs, one of
// them damaged, processed from the main window's Batch command into another
// folder as JPEGs. The good brackets become pictures of their own size, the
// inputs stay as they were, the spoilt bracket is reported by the end
// message and the run goes on past it to the end.
#include "AcceptanceFixture.h"
#include "BracketSynth.h"
#include "CBatch.h"
#include "ExrScene.h"
#include "ModalShot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QBuffer>
#include <QTimer>

#include <opencv2/core.hpp>

#include <cmath>

namespace {

// The end message of a run in which some set made no picture (a run in
// which every set made one ends with message 8).
constexpr int kCompletedWithFailures = 13;

// A frame of a linear BGR scene at `ev` stops, as a camera's JPEG.
QByteArray cameraJpeg(const cv::Mat& scene, double ev)
{
    const cv::Mat frame = BracketSynth::expose(scene, ev, CV_8U);
    const QImage picture(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step), QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "JPG", 92));
    return bytes;
}

cv::Mat sceneOf(const char* exr)
{
    return BracketSynth::normaliseMedian(readExrScene(std::string(BRIVANE_TEST_DATA_DIR "/") + exr), 0.18);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a file is before the run, to see that the run left it alone.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState& o) const { return bytes == o.bytes && modified == o.modified; }
};

QMap<QString, FileState> folderState(const QString& folder)
{
    QMap<QString, FileState> state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        state.insert(name, {readFile(dir.filePath(name)), QFileInfo(dir.filePath(name)).lastModified()});
    return state;
}

// Mean and spread of the grey levels: a picture of a scene, not a flat field.
void greyFigures(const QImage& picture, double& mean, double& spread)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0.0;
    double squares = 0.0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const double v = grey.constScanLine(y)[x];
            sum += v;
            squares += v * v;
        }
    const double n = double(grey.width()) * grey.height();
    mean = sum / n;
    spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
}

class BatchJourney : public AcceptanceTest
{
protected:
    // The batch window's own picture beside the shot of the screen.
    void batchShot(CBatch* batch, const QString& name)
    {
        const QString windowShot = shot(name);
        batch->grab().save(QFileInfo(windowShot).path() + QStringLiteral("/") + name + QStringLiteral("-batch.png"));
    }
};

TEST_F(BatchJourney, TwoBracketsBecomeJpegsAndASpoiltOneIsReported)
{
    // The card: IMG_0101-0103 the courtyard at -2, 0, +2 EV; IMG_0104-0106 a
    // bracket whose middle frame was cut short; IMG_0107-0109 the forest.
    const QString input = path(QStringLiteral("DCIM/100CANON"));
    const QString output = path(QStringLiteral("Finished"));
    ASSERT_TRUE(QDir().mkpath(input));
    ASSERT_TRUE(QDir().mkpath(output));
    const cv::Mat courtyard = sceneOf("courtyard_256x128.exr");
    const cv::Mat forest = sceneOf("forest_256x128.exr");
    const double evs[3] = {-2.0, 0.0, 2.0};
    for (int i = 0; i < 3; ++i) {
        const QByteArray courtyardFrame = cameraJpeg(courtyard, evs[i]);
        ASSERT_TRUE(writeFile(QDir(input).filePath(QStringLiteral("IMG_%1.JPG").arg(101 + i, 4, 10, QChar('0'))),
                              courtyardFrame));
        ASSERT_TRUE(writeFile(QDir(input).filePath(QStringLiteral("IMG_%1.JPG").arg(104 + i, 4, 10, QChar('0'))),
                              i == 1 ? courtyardFrame.left(courtyardFrame.size() / 3) : cameraJpeg(forest, evs[i])));
        ASSERT_TRUE(writeFile(QDir(input).filePath(QStringLiteral("IMG_%1.JPG").arg(107 + i, 4, 10, QChar('0'))),
                              cameraJpeg(forest, evs[i])));
    }
    // Times a copy would not keep: a run that rewrote a file would show.
    for (const QString& name : QDir(input).entryList(QDir::Files)) {
        QFile file(QDir(input).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 17), QTime(9, 30)), QFileDevice::FileModificationTime));
    }
    const QMap<QString, FileState> before = folderState(input);
    ASSERT_EQ(before.size(), 9);

    ASSERT_TRUE(startProgram());

    // The batch window is modal: the user's steps in it run on its own loop.
    ModalShot endMessage;
    QString endProgress;
    bool stepsDone = false;
    QTimer::singleShot(0, [&] {
        auto* batch = window().findChild<CBatch*>();
        auto steps = [&]() -> bool {
            if (!batch || !waitUntil([&] { return batch->isVisible(); }, 20000))
                return false;
            batchShot(batch, QStringLiteral("1-batch-window"));

            dialogs.folders << input << output;
            if (!click(batch->inputBrowse) || !click(batch->outputBrowse))
                return false;
            EXPECT_EQ(batch->inputLineEdit->text(), input);
            EXPECT_EQ(batch->outputLineEdit->text(), output);
            // JPEG output only, brackets of three.
            if (!batch->saveJpgCheckBox->isChecked() && !click(batch->saveJpgCheckBox))
                return false;
            if (batch->saveHdrCheckBox->isChecked() && !click(batch->saveHdrCheckBox))
                return false;
            EXPECT_EQ(batch->comboBox->currentText(), QStringLiteral("3"));
            batchShot(batch, QStringLiteral("2-folders-picked"));

            endMessage.arm(script, {QStringLiteral("ok_btn")},
                           [&] { batchShot(batch, QStringLiteral("4-end-message")); });
            if (!click(batch->startBtn))
                return false;
            // Settings are not offered while the run uses them.
            EXPECT_FALSE(batch->setBt_1->isEnabled());
            batchShot(batch, QStringLiteral("3-started"));
            if (!waitUntil([&] { return batch->startBtn->isEnabled() && endMessage.done() && script.left() == 0; },
                           600000))
                return false;
            endProgress = batch->label_8->text();
            batchShot(batch, QStringLiteral("5-finished"));
            return click(batch->closeBtn);
        };
        stepsDone = steps();
        // A journey that went wrong must not leave the window's loop running.
        if (!stepsDone && batch && batch->isVisible())
            batch->done(0);
    });
    ASSERT_TRUE(trigger("actBatch"));
    ASSERT_TRUE(stepsDone);
    EXPECT_FALSE(window().findChild<CBatch*>()->isVisible());

    // The spoilt bracket is reported by the end message, and the run went
    // on past it to the end.
    EXPECT_EQ(script.messageIds(), QVector<int>{kCompletedWithFailures});
    EXPECT_EQ(endProgress.trimmed(), QStringLiteral("100%"));

    // The good brackets' pictures, named after their first frames, readable
    // JPEGs of the frames' size showing a scene; nothing else.
    const QStringList results{QStringLiteral("IMG_0101And2More.jpg"), QStringLiteral("IMG_0107And2More.jpg")};
    EXPECT_EQ(QDir(output).entryList(QDir::Files, QDir::Name), results);
    for (const QString& name : results) {
        QImageReader reader(QDir(output).filePath(name));
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << qPrintable(name);
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << qPrintable(name) << ": " << qPrintable(reader.errorString());
        EXPECT_EQ(picture.size(), QSize(256, 128)) << qPrintable(name);
        double mean = 0.0;
        double spread = 0.0;
        greyFigures(picture, mean, spread);
        EXPECT_GT(mean, 30.0) << qPrintable(name);
        EXPECT_LT(mean, 225.0) << qPrintable(name);
        EXPECT_GT(spread, 10.0) << qPrintable(name);
    }

    // The card is as it was: the same files, bytes and times.
    const QMap<QString, FileState> after = folderState(input);
    EXPECT_EQ(after.keys(), before.keys());
    for (const QString& name : before.keys())
        EXPECT_TRUE(after.value(name) == before.value(name)) << qPrintable(name);

    // The program goes on: the main window is idle and free to use.
    EXPECT_FALSE(window().isBusy());
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("actOpenFile"))->isEnabled());
    const QString shots = QFileInfo(shot(QStringLiteral("6-back-in-main-window"))).path();
    // The pictures themselves beside the shots, to be looked at.
    for (const QString& name : results) {
        QFile::remove(shots + QStringLiteral("/7-result-") + name);
        QFile::copy(QDir(output).filePath(name), shots + QStringLiteral("/7-result-") + name);
        QImage(QDir(output).filePath(name))
            .save(shots + QStringLiteral("/7-result-") + QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
    }
}

} // namespace
