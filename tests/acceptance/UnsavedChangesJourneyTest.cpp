// Quitting with unsaved changes: whether the window is closed as a window
// manager's close button closes it or through the File menu's "Exit", the
// program asks whether to save; "No" drops the changes and the window
// closes, "Cancel" keeps the window with the picture and its changes.
#include "JourneySteps.h"
#include "XSession.h"

#include "CIsSave.h"

#include <QTimer>

namespace {

enum class Route { CloseButton, ExitAction };

struct QuitCase
{
    const char* name;
    Route route;
    const char* answer; // the question's button
    bool closes;
};

class UnsavedChangesJourney : public JourneyTest, public ::testing::WithParamInterface<QuitCase>
{
protected:
    void askToQuit(Route route)
    {
        if (route == Route::ExitAction) {
            ASSERT_TRUE(trigger("actExit"));
            return;
        }
        XSession x;
        ASSERT_TRUE(x.connected());
        x.askToClose(static_cast<unsigned long>(window().winId()));
    }
};

TEST_P(UnsavedChangesJourney, QuitAsksBeforeDroppingChanges)
{
    const QuitCase& c = GetParam();
    ASSERT_TRUE(startProgram());
    dialogs.files << copyTestData(QStringLiteral("kart_green_400x266.jpg"));
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForQuietPreview());
    const QImage opened = view()->image();

    QSlider* brightness = panelSlider(AlgorithmSliderTable::Brightness);
    ASSERT_TRUE(dragSlider(brightness, 40));
    ASSERT_TRUE(waitForNewPreview(opened));
    ASSERT_TRUE(window().isModifiedFlag());
    const QImage adjusted = view()->image();
    shot(QStringLiteral("adjusted"));

    // The question, with a picture of it on the screen before the answer
    // (taken from a timer, which also runs inside the question's own loop).
    QString screenShot;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!qobject_cast<CIsSave*>(QApplication::activeModalWidget()))
            return;
        watch.stop();
        screenShot = shot(QStringLiteral("asked"));
        script.answer({QString::fromLatin1(c.answer)});
    });
    watch.start();
    askToQuit(c.route);
    ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty() && script.left() == 0; }, 60000))
        << "no question came";
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_TRUE(script.seen().first().buttonFound);
    EXPECT_FALSE(screenShot.isEmpty());

    if (c.closes) {
        EXPECT_TRUE(waitUntil([&] { return !window().isVisible(); }, 30000)) << "the window stays";
        EXPECT_FALSE(window().isModifiedFlag());
        return;
    }
    // Kept: the window, the picture as adjusted, and the changes still
    // unsaved, so a second quit asks again.
    waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    QTest::qWait(300);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_EQ(brightness->value(), 40);
    EXPECT_LT(meanDifference(view()->image(), adjusted), 0.5);
    shot(QStringLiteral("kept"));

    script.clear();
    script.answer({QStringLiteral("btn_No")});
    askToQuit(c.route);
    EXPECT_TRUE(waitUntil([&] { return !window().isVisible(); }, 30000)) << "the second quit";
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
}

const QuitCase kCases[] = {
    {"CloseButtonNo", Route::CloseButton, "btn_No", true},
    {"CloseButtonCancel", Route::CloseButton, "pushButton_3", false},
    {"ExitNo", Route::ExitAction, "btn_No", true},
    {"ExitCancel", Route::ExitAction, "pushButton_3", false},
};

INSTANTIATE_TEST_SUITE_P(Quit, UnsavedChangesJourney, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
