// The first preview answers after an open and after a merge over a real
// engine client. The client answers a load's command id twice: first for its
// own pipeline restart (rendered before the view's region has reached the
// worker), then for the view's fit. The view shows only pictures of the size
// its newest request asked for, and only the first answer sets the panel up:
// a turn made between the two keeps its unsaved mark and its undo step.
#include "RealClientWindow.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QVector>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

QString sizesText(const QVector<QSize>& sizes)
{
    QStringList parts;
    for (const QSize& size : sizes)
        parts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    return parts.join(QLatin1Char(' '));
}

class FirstAnswersOverClient : public RealClientWindowTest
{
protected:
    // After every preview answer (the window's slot, connected first, has
    // run): the size of the picture the view now holds, when it changed.
    void recordShownSizes()
    {
        QObject::connect(&client(), &Vesk::CVxClient::updatePreview, &window(), [this](int, const QImage&) {
            const QSize shown = view()->image().size();
            if (!shown.isEmpty() && (m_shown.isEmpty() || m_shown.last() != shown))
                m_shown << shown;
        });
    }

    QVector<QSize> m_shown;
};

TEST_F(FirstAnswersOverClient, ATurnRightAfterOpeningKeepsItsMarkAndItsUndoStep)
{
    ASSERT_TRUE(QFile::copy(kKart, path("kart.jpg")));
    ASSERT_TRUE(showWindow());
    recordShownSizes();
    // The photographer turns the picture as soon as the load has ended (the
    // first answer with the load's id), before its second answer arrives.
    bool turned = false;
    QObject::connect(&client(), &Vesk::CVxClient::updatePreview, &window(), [&](int id, const QImage&) {
        if (id == -1 && !turned && !window().isBusy() && window().actRotateClockwise->isEnabled()) {
            turned = true;
            window().actRotateClockwise->trigger();
        }
    });
    window().openFile(path("kart.jpg"));

    ASSERT_TRUE(waitUntil([&] { return turned; }));
    // The turn's answer comes after whatever the load still had queued: its
    // second answer, unless the worker let the newer turn replace it.
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), Vesk::toInt(Vesk::CommandId::Live)));
    ASSERT_TRUE(waitForShown(QSize(266, 400)));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_TRUE(window().isWindowModified());
    EXPECT_TRUE(window().actUndo->isEnabled());
    // The picture never went back to its unturned size once turned, and no
    // other size was shown. Whether the fitted picture is shown before the
    // turn depends on which of the two answers carries it: the restart's is
    // rendered before the view's region has reached the worker.
    const QString shown = sizesText(m_shown);
    EXPECT_TRUE(shown == QLatin1String("400x266 266x400") || shown == QLatin1String("266x400"))
        << qPrintable(shown);

    window().actUndo->trigger();
    EXPECT_EQ(view()->rotation(), 0);
    EXPECT_TRUE(waitForShown(QSize(400, 266)));
}

TEST_F(FirstAnswersOverClient, AMergedPictureIsShownOnlyAtItsFittedSize)
{
    // A bracket of three 256 x 128 exposures, a stripe pattern at three
    // brightnesses.
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QImage exposure(256, 128, QImage::Format_RGB32);
        for (int y = 0; y < exposure.height(); ++y)
            for (int x = 0; x < exposure.width(); ++x)
                exposure.setPixel(x, y, qRgb((x * (i + 1)) % 256, (y * 2 * (i + 1)) % 256, 40 + 60 * i));
        const QString file = path(QStringLiteral("IMG_000%1.JPG").arg(i + 1));
        ASSERT_TRUE(exposure.save(file, "JPG", 95));
        files << file;
    }
    ASSERT_TRUE(showWindow());
    recordShownSizes();
    window().setMergeSources(files, false, false);

    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2, 2));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sizesText(m_shown), QStringLiteral("256x128"));
    EXPECT_TRUE(window().isModifiedFlag());
}

} // namespace
