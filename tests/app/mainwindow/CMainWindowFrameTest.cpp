// The window's frame: the zoom slider's filter, the stored output settings,
// the hand-over server and the end of console mode.
#include "MainWindowFixture.h"

#include "CCommandThread.h"
#include "Handover.h"

#include "scene/CBase.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <string>

#include <unistd.h>

namespace {

// Zoom slider: 121 pixels wide, 1 to 200, page step 10; a press at x aims
// at trunc(x / 121 * 199 + 1).
class ZoomSliderTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        CMainWindow& w = makeWindow();
        w.setApplication(qApp);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.unlockControls();
        slider = w.horizontalSlider_statusbar;
        ASSERT_EQ(slider->width(), 121);
        ASSERT_EQ(slider->pageStep(), 10);
    }

    QSlider* slider = nullptr;
};

TEST_F(ZoomSliderTest, FarClickJumpsToTheClickedValue)
{
    slider->setValue(100);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
    EXPECT_EQ(slider->value(), 17); // trunc(10 / 121 * 199 + 1)
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
    EXPECT_EQ(slider->value(), 17);
    // Every value change asks the view for a zoom (no picture: nothing sent).
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(115, 7));
    EXPECT_EQ(slider->value(), 190); // trunc(115 / 121 * 199 + 1) = 190
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(115, 7));
}

TEST_F(ZoomSliderTest, NearClickIsLeftToTheSlider)
{
    slider->setValue(100);
    // x 60 aims at 99: within a page step, so Qt's own press runs; it lands
    // on the handle and starts a drag without moving it.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 7));
    EXPECT_EQ(slider->value(), 100);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 7));
    EXPECT_EQ(slider->value(), 100);
}

TEST_F(ZoomSliderTest, ReleaseOutsideGivesTheEnds)
{
    slider->setValue(100);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 7));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 7));
    EXPECT_EQ(slider->value(), 1);

    slider->setValue(100);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 7));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(300, 7));
    EXPECT_EQ(slider->value(), 200);
}

TEST_F(ZoomSliderTest, WheelChangesNothing)
{
    slider->setValue(100);
    for (int delta : {120, -120, 480}) {
        QWheelEvent wheel(QPointF(60, 7), slider->mapToGlobal(QPoint(60, 7)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_EQ(slider->value(), 100) << delta;
    }
}

TEST_F(ZoomSliderTest, DisabledSliderIsLeftAlone)
{
    window->lockControls();
    slider->setValue(100);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
    EXPECT_EQ(slider->value(), 100);
}

// Output settings: stored values, defaults, and a damaged store.
struct StoredSettingsCase
{
    const char* name;
    QVariant colorSpace, intent, quality;
    int wantColorSpace, wantIntent, wantQuality;
};

class StoredSettingsTest : public MainWindowTest, public ::testing::WithParamInterface<StoredSettingsCase>
{
};

TEST_P(StoredSettingsTest, ReadAtConstruction)
{
    const StoredSettingsCase& c = GetParam();
    if (c.colorSpace.isValid())
        store(QStringLiteral("colorspce"), c.colorSpace);
    if (c.intent.isValid())
        store(QStringLiteral("intent"), c.intent);
    if (c.quality.isValid())
        store(QStringLiteral("quality"), c.quality);
    CMainWindow& w = makeWindow();
    EXPECT_EQ(w.colorSpace(), c.wantColorSpace);
    EXPECT_EQ(w.intent(), c.wantIntent);
    EXPECT_EQ(w.quality(), c.wantQuality);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSettingsTest,
    ::testing::Values(StoredSettingsCase{"nothing_stored", {}, {}, {}, 0, 0, 2},
                      StoredSettingsCase{"quality_2_stays_2", 1, 3, 2, 1, 3, 2},
                      StoredSettingsCase{"quality_0", 2, 1, 0, 2, 1, 0},
                      StoredSettingsCase{"quality_out_of_range", 1, 2, 3, 0, 0, 2},
                      StoredSettingsCase{"intent_out_of_range", 1, 4, 0, 0, 0, 2},
                      StoredSettingsCase{"colour_space_negative", -1, 2, 1, 0, 0, 2},
                      StoredSettingsCase{"colour_space_not_a_number", "AdobeRGB", 2, 1, 0, 0, 2}),
    [](const ::testing::TestParamInfo<StoredSettingsCase>& info) { return std::string(info.param.name); });

// Hand-over: a second instance writes one block to the window's server.
class HandoverTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeWindow();
        ASSERT_TRUE(window->handoverServer()->isListening());
        EXPECT_EQ(window->handoverServer()->fullServerName(), handoverServerName());
    }

    // Connects, writes `bytes` (in two parts, as a slow writer would) and
    // leaves the socket open until the window is done with it.
    void send(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(handoverServerName());
        ASSERT_TRUE(socket.waitForConnected(1000));
        const int half = bytes.size() / 2;
        socket.write(bytes.left(half));
        socket.flush();
        QTest::qWait(20);
        socket.write(bytes.mid(half));
        socket.flush();
        QTest::qWait(100);
    }
};

TEST_F(HandoverTest, BlockReachesOpenExternalFile)
{
    const QString path = QStringLiteral("/photos/IMG_0001.JPG");
    send(encodeHandover(path));
    QTRY_COMPARE(window->externalFile(), path);
    EXPECT_EQ(window->pendingFile(), path);
    EXPECT_EQ(window->requestBase(), 2000);
    ASSERT_EQ(client.count(QStringLiteral("reset")), 1);
    EXPECT_EQ(client.last(QStringLiteral("reset")).arg(0).toInt(), -1);
    EXPECT_EQ(client.last(QStringLiteral("reset")).arg(1).toString(), QString());
}

TEST_F(HandoverTest, MalformedBlocksAreDroppedAndTheServerGoesOn)
{
    QByteArray disagreeing = encodeHandover(QStringLiteral("/photos/a.jpg"));
    disagreeing[5] = char(disagreeing[5] + 2); // text length no longer 4 less than the block's
    send(disagreeing);
    QByteArray trailing = encodeHandover(QStringLiteral("/photos/b.jpg"));
    trailing.append("xy");
    send(trailing);
    send(QByteArray("\x00", 1)); // half a length, then the connection closes
    QTest::qWait(100);
    EXPECT_EQ(window->externalFile(), QString());
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);

    // The event loop and the server still work.
    const QString path = QStringLiteral("/photos/c.jpg");
    send(encodeHandover(path));
    QTRY_COMPARE(window->externalFile(), path);
}

TEST_F(HandoverTest, ConnectionWithoutMessageOpensNothing)
{
    {
        QLocalSocket socket;
        socket.connectToServer(handoverServerName());
        ASSERT_TRUE(socket.waitForConnected(1000));
        QTest::qWait(50);
    }
    QTest::qWait(100);
    EXPECT_EQ(window->externalFile(), QString());
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);
}

TEST_F(HandoverTest, StaleSocketFileIsReplaced)
{
    // A second window finds the name taken (as after a crash, the file is
    // there) and takes it over.
    window.reset();
    QFile stale(handoverServerName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    makeWindow();
    EXPECT_TRUE(window->handoverServer()->isListening());
}

// Console mode: the engine's Vesk/Console setting starts the command reader;
// destroying the window ends it (a QThread destroyed running aborts).
TEST_F(MainWindowTest, ConsoleModeDestructionEndsTheThread)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("client.cfg"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Vesk]\nConsole=true\n");
    }
    // The reader waits on standard input: an open pipe that never ends, so
    // the thread still runs when the window goes.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedStdin = dup(0);
    dup2(fds[0], 0);
    {
        Vesk::CBase base(ini, {});
        CMainWindow& w = makeWindow(&base);
        ASSERT_TRUE(w.consoleMode());
        Vesk::CCommandThread* thread = w.commandThread();
        QSignalSpy finished(thread, &QThread::finished);
        QTest::qWait(50);
        EXPECT_TRUE(thread->isRunning());
        window.reset();
        EXPECT_EQ(finished.count(), 1);
    }
    dup2(savedStdin, 0);
    close(savedStdin);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(MainWindowTest, NoConsoleWithoutTheSetting)
{
    CMainWindow& w = makeWindow();
    EXPECT_FALSE(w.consoleMode());
    EXPECT_FALSE(w.commandThread()->isRunning());
}

TEST_F(MainWindowTest, TheLabelHoldsTheWholeImageName)
{
    CMainWindow& w = makeWindow();
    w.setStatusFileName(QStringLiteral("12345678901234567890"));
    EXPECT_EQ(w.label_ImageName->text(), QStringLiteral("12345678901234567890"));
    w.setStatusFileName(QStringLiteral("123456789012345678901"));
    EXPECT_EQ(w.label_ImageName->text(), QStringLiteral("123456789012345678901"));
    EXPECT_EQ(w.imageName(), QStringLiteral("123456789012345678901"));
}

// The bottom bar shows the whole name where it has room, and cuts only a name
// longer than that room, keeping its beginning and its extension; the
// buttons stay where they are whatever the name's length.
TEST_F(MainWindowTest, ImageNameIsCutOnlyWhenTheBottomBarHasNoRoom)
{
    CMainWindow& w = makeWindow();
    w.resize(1920, 1040);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ElidingLabel* label = w.label_ImageName;

    const QString usual = QStringLiteral("kart_green_400x266.jpg");
    w.setStatusFileName(usual);
    QApplication::processEvents();
    EXPECT_EQ(label->shownText(), usual);
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(usual));
    const auto tipAfterRest = [label] {
        QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &rest);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAfterRest(), QString());
    const int cropX = w.pButton_Crop->mapTo(&w, QPoint()).x();

    const QString endless = QStringLiteral("IMG_0001_") + QString(300, QLatin1Char('x')) + QStringLiteral(".JPG");
    w.setStatusFileName(endless);
    QApplication::processEvents();
    EXPECT_EQ(label->text(), endless);
    EXPECT_EQ(w.imageName(), endless);
    const QString shown = label->shownText();
    EXPECT_NE(shown, endless);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("IMG_0001_"))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".JPG"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(tipAfterRest(), endless);
    EXPECT_EQ(w.pButton_Crop->mapTo(&w, QPoint()).x(), cropX);
    EXPECT_LE(label->geometry().right(), w.pButton_Crop->mapTo(label->parentWidget(), QPoint()).x());
}

TEST_F(MainWindowTest, MinimiseTurnsOffMinimizeAndZoom)
{
    CMainWindow& w = makeWindow();
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(w.actMinimize->isEnabled());
    EXPECT_FALSE(w.actZoom->isEnabled());
    w.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(w.actMinimize->isEnabled());
    EXPECT_TRUE(w.actZoom->isEnabled());
}

} // namespace
