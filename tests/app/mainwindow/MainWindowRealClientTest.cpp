// The main window over a real engine client: a loaded picture reaches the
// view through the window's answer slots and the view's region requests, and
// a quarter turn comes back rendered on its side.
#include "BrivaneResources.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "ClientFixture.h"
#include "UserSettings.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

class MainWindowOverClient : public ClientFixture
{
protected:
    static void SetUpTestSuite()
    {
        initBrivaneResources();
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        UserSettings::open()->clear();
    }
};

TEST_F(MainWindowOverClient, LoadedPictureReachesTheViewAndTurns)
{
    CMainWindow window(client().getBase());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CRenderViewWidget* view = window.renderView();
    // The view is larger than the picture: it fits at 1.0, whole.
    ASSERT_GT(view->width(), 400);
    ASSERT_GT(view->height(), 266);

    client().loadImages(kKart, false, false, 2, 0, 0, view->width(), view->height());
    client().firstToneMapPending = true;
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->sourceWidth() == 400; }));
    EXPECT_EQ(window.zoomSlider()->value(), 100);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(400, 266); }));
    window.unlockControls();

    window.onRotateClockwise();
    EXPECT_EQ(window.rotation(), 270);
    ASSERT_TRUE(ClientAnswers::waitUntil([&] { return view->image().size() == QSize(266, 400); }));
    // The kart is green: the rendered picture is a picture, not a blank.
    const QImage shown = view->image();
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_NE(centre, shown.pixel(0, 0));
}

} // namespace
