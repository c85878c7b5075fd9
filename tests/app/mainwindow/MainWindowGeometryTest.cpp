// Window state on a real X screen (Xvfb, 1920 x 1080, no window manager):
// the defaults on a first start and the round trip through the settings.
// Without a window manager a maximised window keeps its size, so the tests
// read the state flag and the normal geometry.
#include "MainWindowFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

class WindowStateTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080));
    }
};

TEST_F(WindowStateTest, FirstStartDefaults)
{
    CMainWindow& w = makeWindow();
    // 800 x 600 at (0, 0), grown to the form's minimum.
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.size(), QSize(1100, 600));
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.normalGeometry().size(), QSize(1100, 600));
}

TEST_F(WindowStateTest, NormalGeometryRoundTrip)
{
    {
        CMainWindow& w = makeWindow();
        w.setGeometry(100, 80, 1200, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.geometry(), QRect(100, 80, 1200, 700));
        w.saveWindowState();
        window.reset();
    }
    auto settings = UserSettings::open();
    EXPECT_EQ(settings->value(QStringLiteral("veverudarevaro/mainWindowGeometry")).toRect(),
              QRect(100, 80, 1200, 700));
    EXPECT_FALSE(settings->value(QStringLiteral("veverudarevaro/mainWindowMaximized")).toBool());
    EXPECT_FALSE(settings->value(QStringLiteral("veverudarevaro/layout")).toByteArray().isEmpty());

    CMainWindow& again = makeWindow();
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.geometry(), QRect(100, 80, 1200, 700));
}

TEST_F(WindowStateTest, MaximisedRoundTrip)
{
    {
        CMainWindow& w = makeWindow();
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.isMaximized());
        w.saveWindowState();
        window.reset();
    }
    EXPECT_TRUE(UserSettings::open()->value(QStringLiteral("veverudarevaro/mainWindowMaximized")).toBool());
    CMainWindow& again = makeWindow();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(WindowStateTest, SmallStoredGeometryGrowsToTheMinimum)
{
    store(QStringLiteral("mainWindowGeometry"), QRect(30, 40, 500, 300));
    CMainWindow& w = makeWindow();
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(1100, 600));
}

} // namespace
