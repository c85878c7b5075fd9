// Runs from the batch window through a real engine client to the output
// files: two small real brackets of three JPEG frames, grouped by three; and
// the overwrite question left without a button over the user's pictures.

#include "BrivaneResources.h"
#include "CBatch.h"
#include "ClientFixture.h"
#include "ModalDialogAnswerer.h"
#include "ModalDialogScript.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <string>
#include <vector>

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

    // The folders "in" and "out" of the working folder, "in" holding two
    // brackets of three small JPEG frames, a1-a3 and b1-b3.
    void makeBrackets()
    {
        QDir root(path(QStringLiteral(".")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("in")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("out")));
        input = path(QStringLiteral("in"));
        output = path(QStringLiteral("out"));
        const QString sources[2] = {QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg"),
                                    QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg")};
        const double gains[3] = {0.35, 1.0, 2.5};
        for (int b = 0; b < 2; ++b) {
            const QImage source(sources[b]);
            ASSERT_FALSE(source.isNull());
            const QImage small = source.scaled(160, 106, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (int e = 0; e < 3; ++e)
                ASSERT_TRUE(
                    exposed(small, gains[e])
                        .save(QDir(input).filePath(QStringLiteral("%1%2.jpg").arg(QChar('a' + b)).arg(e + 1)), "JPG",
                              95));
        }
    }

    QString input;
    QString output;
};

// The file's SHA-256 in hex, empty when it cannot be read.
std::string checksum(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex().toStdString();
}

TEST_F(BatchWindowRunTest, TwoBracketsBecomeTwoPictures)
{
    ASSERT_NO_FATAL_FAILURE(makeBrackets());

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

// Both outputs of the job are there already (the user's earlier pictures);
// the overwrite question is left without a button (Escape, or its own close
// button): that is No, the pictures keep their bytes and no job runs.
class OverwriteLeftRun : public BatchWindowRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverwriteLeftRun, KeepsTheExistingPictures)
{
    ASSERT_NO_FATAL_FAILURE(makeBrackets());
    const QStringList outputs{QDir(output).filePath(QStringLiteral("a1And2More.jpg")),
                              QDir(output).filePath(QStringLiteral("b1And2More.jpg"))};
    std::vector<std::string> before;
    for (const QString& file : outputs) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg"), file));
        before.push_back(checksum(file));
    }

    CBatch window(nullptr, nullptr);
    window.inputLineEdit->setText(input);
    window.outputLineEdit->setText(output);
    window.show();
    ModalDialogScript script;
    // The end message is answered too, should a run start.
    script.answer({QLatin1String(GetParam()), QStringLiteral("ok_btn")});
    window.onStartBatch();
    const bool started = !window.startBtn->isEnabled();
    EXPECT_FALSE(started) << "the job started";
    if (started) {
        // Let it end, so the files show what it did.
        EXPECT_TRUE(ClientAnswers::waitUntil([&] { return window.startBtn->isEnabled(); }, 240000));
    }
    EXPECT_EQ(script.messageIds().value(0), 9);
    EXPECT_EQ(script.messageIds().size(), 1) << "a run ended with a message";
    EXPECT_TRUE(answers().named(QStringLiteral("updateBatchMsg")).isEmpty()) << "the worker reported";
    for (int i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(checksum(outputs[i]), before[size_t(i)]) << qPrintable(outputs[i]);
    EXPECT_EQ(QDir(output).entryList(QDir::Files).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, OverwriteLeftRun, ::testing::Values("", "#close"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "CloseButton" : "Escape");
                         });

} // namespace
