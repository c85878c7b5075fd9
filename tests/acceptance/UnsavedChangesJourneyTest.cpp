// Quitting with unsaved changes: whether the window is closed as a window
// manager's close button closes it or through the File menu's "Exit", the
// program asks whether to save; "Cancel" keeps the window with the picture
// and its changes, "No" drops the changes and the window closes with
// nothing written. A Radiance file holds the picture as opened, so an
// adjustment made after saving one is still asked about after "Save".
#include "JourneySteps.h"
#include "XSession.h"

#include "CIsSave.h"
#include "SaveController.h"

#include <QDir>
#include <QTimer>

namespace {

enum class Route { CloseButton, ExitAction };

struct QuitCase
{
    const char* name;
    Route route;
};

class UnsavedChangesJourney : public JourneyTest, public ::testing::WithParamInterface<QuitCase>
{
protected:
    // Quits by the case's route; the question is answered with `answer`
    // after a picture of the screen with it.
    void quitAnswering(const char* answer, const QString& shotName)
    {
        script.clear();
        m_asked = QString();
        m_watch.disconnect();
        m_watch.setInterval(20);
        // A timer, so that it also runs inside the question's own loop.
        QObject::connect(&m_watch, &QTimer::timeout, [this, answer, shotName] {
            if (!qobject_cast<CIsSave*>(QApplication::activeModalWidget()))
                return;
            m_watch.stop();
            m_asked = shot(shotName);
            script.answer({QString::fromLatin1(answer)});
        });
        m_watch.start();
        if (GetParam().route == Route::ExitAction) {
            ASSERT_TRUE(trigger("actExit"));
        } else {
            XSession x;
            ASSERT_TRUE(x.connected());
            x.askToClose(static_cast<unsigned long>(window().winId()));
        }
        ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty() && script.left() == 0; }, 60000))
            << "no question came";
        m_watch.stop();
        EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
        EXPECT_TRUE(script.seen().first().buttonFound) << answer;
        EXPECT_FALSE(m_asked.isEmpty());
    }

    QTimer m_watch;
    QString m_asked;
};

TEST_P(UnsavedChangesJourney, CancelKeepsTheChangesAndNoDropsThem)
{
    ASSERT_TRUE(startProgram());
    const QString picture = copyTestData(QStringLiteral("kart_green_400x266.jpg"));
    dialogs.files << picture;
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForQuietPreview());
    const QImage opened = view()->image();
    const QStringList files = QDir(path(QString())).entryList(QDir::Files);

    QSlider* brightness = panelSlider(AlgorithmSliderTable::Brightness);
    ASSERT_TRUE(dragSlider(brightness, 40));
    ASSERT_TRUE(waitForNewPreview(opened));
    ASSERT_TRUE(window().isModifiedFlag());
    const QImage adjusted = view()->image();
    shot(QStringLiteral("adjusted"));

    // Cancel: the window, the picture as adjusted and the unsaved mark stay.
    quitAnswering("pushButton_3", QStringLiteral("asked"));
    waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    QTest::qWait(300);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_EQ(brightness->value(), 40);
    EXPECT_LT(meanDifference(view()->image(), adjusted), 0.5);
    EXPECT_TRUE(child<QAction>("actSave")->isEnabled());
    shot(QStringLiteral("kept"));

    // No: asked again, the window closes, nothing is written.
    quitAnswering("btn_No", QStringLiteral("asked-again"));
    EXPECT_TRUE(waitUntil([&] { return !window().isVisible(); }, 30000)) << "the window stays";
    EXPECT_FALSE(window().isModifiedFlag());
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files), files);
    QFile original(QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg"));
    QFile opened2(picture);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && opened2.open(QIODevice::ReadOnly));
    EXPECT_TRUE(original.readAll() == opened2.readAll()) << "the opened file is untouched";
}

TEST_P(UnsavedChangesJourney, AnAdjustmentAfterAnHdrSaveIsAskedAboutAfterSaveAgain)
{
    ASSERT_TRUE(startProgram());
    dialogs.files << copyTestData(QStringLiteral("courtyard_256x128.exr"));
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForQuietPreview());
    ASSERT_FALSE(window().isModifiedFlag());

    // "Save As" with the HDR filter: the opened picture, nothing unsaved.
    const QString hdr = path(QStringLiteral("courtyard.hdr"));
    dialogs.saves << hdr;
    dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(5);
    script.clear();
    script.answer({QStringLiteral("ok_btn")});
    ASSERT_TRUE(trigger("actSaveAs"));
    ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty() && !window().isBusy(); }));
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    EXPECT_FALSE(window().isModifiedFlag());
    QFile file(hdr);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray opened = file.readAll();
    file.close();
    ASSERT_TRUE(opened.startsWith("#?RADIANCE"));

    // An adjustment, then "Save": the file is written again, without it.
    const QImage before = view()->image();
    QSlider* brightness = panelSlider(AlgorithmSliderTable::Brightness);
    ASSERT_TRUE(dragSlider(brightness, 40));
    ASSERT_TRUE(waitForNewPreview(before));
    ASSERT_TRUE(window().isModifiedFlag());
    script.clear();
    script.answer({QStringLiteral("ok_btn")});
    ASSERT_TRUE(trigger("actSave"));
    ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty() && !window().isBusy(); }));
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == opened) << "the Radiance file holds the picture as opened";
    file.close();
    EXPECT_TRUE(window().isModifiedFlag()) << "the adjustment is in no file";
    EXPECT_TRUE(window().isWindowModified());
    shot(QStringLiteral("saved-again"));

    // Quitting asks; Cancel keeps the window and the adjustment.
    quitAnswering("pushButton_3", QStringLiteral("asked"));
    waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_EQ(brightness->value(), 40);
}

const QuitCase kCases[] = {
    {"CloseButton", Route::CloseButton},
    {"ExitAction", Route::ExitAction},
};

INSTANTIATE_TEST_SUITE_P(Quit, UnsavedChangesJourney, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
