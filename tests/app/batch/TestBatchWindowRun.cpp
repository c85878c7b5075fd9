// One run from the batch window through a real engine client to the output
// files: two small real brackets of three JPEG frames, grouped by three.

#include "BrivaneResources.h"
#include "CBatch.h"
#include "ClientFixture.h"
#include "ModalDialogAnswerer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

// A frame of `source` at `gain` times its light, clipped.
QImage exposed(const QImage& source, double gain)
{
    QImage frame = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = line[x];
            auto scale = [gain](int v) { return qBound(0, static_cast<int>(v * gain + 0.5), 255); };
            line[x] = qRgb(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)));
        }
    }
    return frame;
}

class BatchWindowRunTest : public ClientFixture {
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
};

TEST_F(BatchWindowRunTest, TwoBracketsBecomeTwoPictures)
{
    QDir root(path(QStringLiteral(".")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("in")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("out")));
    const QString input = path(QStringLiteral("in"));
    const QString output = path(QStringLiteral("out"));
    const QString sources[2] = {QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg"),
                                QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg")};
    const double gains[3] = {0.35, 1.0, 2.5};
    for (int b = 0; b < 2; ++b) {
        const QImage source(sources[b]);
        ASSERT_FALSE(source.isNull());
        const QImage small = source.scaled(160, 106, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int e = 0; e < 3; ++e)
            ASSERT_TRUE(exposed(small, gains[e])
                            .save(QDir(input).filePath(QStringLiteral("%1%2.jpg").arg(QChar('a' + b)).arg(e + 1)),
                                  "JPG", 95));
    }

    CBatch window(nullptr, nullptr);
    window.inputLineEdit->setText(input);
    window.outputLineEdit->setText(output);
    window.show();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    window.onStartBatch();
    ASSERT_FALSE(window.startBtn->isEnabled());
    EXPECT_TRUE(window.pauseBtn->isHidden());
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return window.startBtn->isEnabled(); }, 240000));
    EXPECT_EQ(answerer.messageId(), 8);
    EXPECT_EQ(window.label_8->text(), QStringLiteral(" 100%"));
    EXPECT_TRUE(window.pauseBtn->isHidden());
    for (const char* name : {"a1And2More.jpg", "b1And2More.jpg"}) {
        const QImage result(QDir(output).filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(result.isNull()) << name;
    }
}

} // namespace
