// Quitting with unsaved changes: whether the window is closed as a window
// manager's close button closes it or through the File menu's "Exit", the
// program asks whether to save; "Cancel" keeps the window with the picture
// and its changes, "No" drops the changes and the window closes with
// nothing written. A Radiance file holds the picture as opened, so an
// adjustment made after saving one is still asked about after "Save".
// The question left without its buttons (Escape, its own close button) is
// Cancel too: the command behind it (quit, open, merge, a file handed over by
// a second start of the program) does not come back with the next save.
#include "JourneySteps.h"
#include "XSession.h"

#include "CIsSave.h"
#include "CMergeHDRWidget.h"
#include "InstanceGuard.h"
#include "SaveController.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <memory>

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

    // The files of the working folder, but for the lock files the engines'
    // settings take for a moment while they write them.
    QStringList picturesAndSettings()
    {
        QStringList files = QDir(path(QString())).entryList(QDir::Files);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const QString& name) { return name.endsWith(QLatin1String(".lock")); }),
                    files.end());
        return files;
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
    const QStringList files = picturesAndSettings();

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
    EXPECT_EQ(picturesAndSettings(), files);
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

// What brings the question up, and how it is left.
enum class Trigger { QuitKey, WindowCloseButton, OpenKey, MergeKey, SecondStart };
enum class Leave { Escape, ItsCloseButton };

struct LeaveCase
{
    const char* name;
    Trigger trigger;
    Leave leave;
};

class QuestionLeftJourney : public JourneyTest, public ::testing::WithParamInterface<LeaveCase>
{
protected:
    // Leaves the next save-changes question the case's way, after a picture
    // of the screen with it; run from a timer, so that it also runs inside
    // the question's own loop.
    void leaveNextQuestion()
    {
        m_left = false;
        m_watch.disconnect();
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* question = qobject_cast<CIsSave*>(QApplication::activeModalWidget());
            if (!question || !question->isVisible())
                return;
            m_watch.stop();
            shot(QStringLiteral("2-asked"));
            if (GetParam().leave == Leave::Escape) {
                QTest::keyClick(question, Qt::Key_Escape);
            } else {
                // What the window manager's close button on the question sends.
                XSession x;
                ASSERT_TRUE(x.connected());
                x.askToClose(static_cast<unsigned long>(question->winId()));
            }
            m_left = true;
        });
        m_watch.start();
    }

    int openDialogs() const
    {
        return int(std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                                 [](const ScriptedFileDialogs::Call& c) { return c.kind == QLatin1String("openFile"); }));
    }

    QTimer m_watch;
    bool m_left = false;
};

TEST_P(QuestionLeftJourney, TheNextSaveRunsNothingOfIt)
{
    const LeaveCase& c = GetParam();
    // The program is the one instance (a second start hands its file over
    // and ends), as when a user started it.
    QLockFile instance(runtimeFolder() + QLatin1Char('/') + QLatin1String(kInstanceLockName));
    ASSERT_TRUE(instance.tryLock(0));

    ASSERT_TRUE(startProgram());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QSignalSpy quit(qApp, &QGuiApplication::lastWindowClosed);
    const QString kart = QStringLiteral("kart_green_400x266.jpg");
    dialogs.files << copyTestData(kart);
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForQuietPreview());
    const QImage opened = view()->image();
    QSlider* brightness = panelSlider(AlgorithmSliderTable::Brightness);
    ASSERT_TRUE(dragSlider(brightness, 40));
    ASSERT_TRUE(waitForNewPreview(opened));
    ASSERT_TRUE(window().isModifiedFlag());
    shot(QStringLiteral("1-adjusted"));
    const int opensBefore = openDialogs();

    // The command, and the question left.
    leaveNextQuestion();
    std::unique_ptr<QProcess> secondStart;
    switch (c.trigger) {
    case Trigger::QuitKey: QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier); break;
    case Trigger::OpenKey: QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier); break;
    case Trigger::MergeKey: QTest::keyClick(&window(), Qt::Key_H, Qt::ControlModifier); break;
    case Trigger::WindowCloseButton: {
        XSession x;
        ASSERT_TRUE(x.connected());
        x.askToClose(static_cast<unsigned long>(window().winId()));
        break;
    }
    case Trigger::SecondStart: {
        secondStart = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No session bus, as on a machine without one.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + path(QStringLiteral("no-session-bus")));
        secondStart->setProcessEnvironment(environment);
        secondStart->start(QStringLiteral(BRIVANE_BIN_DIR "/HDR Brivane"),
                           {copyTestData(QStringLiteral("nikon_d100_400x266.jpg"))});
        ASSERT_TRUE(secondStart->waitForStarted(30000)) << qPrintable(secondStart->errorString());
        break;
    }
    }
    ASSERT_TRUE(waitUntil([&] { return m_left && !QApplication::activeModalWidget(); }, 240000))
        << "no question came";
    if (secondStart) {
        ASSERT_TRUE(waitUntil([&] { return secondStart->state() == QProcess::NotRunning; }, 240000));
        EXPECT_EQ(secondStart->exitCode(), 1) << "the running program did not take the file";
    }
    ASSERT_TRUE(waitUntilIdle());
    shot(QStringLiteral("3-left"));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_EQ(window().pendingAction(), 0);
    EXPECT_EQ(brightness->value(), 40);

    // Save As a JPEG: saved, and nothing else happens.
    const QString saved = path(QStringLiteral("x.jpg"));
    dialogs.saves << saved;
    dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(0);
    script.clear();
    script.answer({QStringLiteral("ok_btn")});
    ASSERT_TRUE(trigger("actSaveAs"));
    ASSERT_TRUE(waitUntil([&] { return !script.seen().isEmpty() && !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    EXPECT_FALSE(readSaved(saved).image.isNull());
    shot(QStringLiteral("4-saved"));

    EXPECT_TRUE(window().isVisible()) << "the program ended";
    EXPECT_EQ(quit.count(), 0) << "the program ended";
    EXPECT_EQ(openDialogs(), opensBefore) << "the Open dialog came by itself";
    EXPECT_FALSE(window().mergePicker()->isVisible()) << "Create HDR opened by itself";
    EXPECT_EQ(window().imageName(), kart) << "another picture replaced it";
    EXPECT_FALSE(window().isModifiedFlag());
    EXPECT_EQ(window().pendingAction(), 0);
}

const LeaveCase kLeaveCases[] = {
    {"QuitKey_Escape", Trigger::QuitKey, Leave::Escape},
    {"QuitKey_ItsCloseButton", Trigger::QuitKey, Leave::ItsCloseButton},
    {"WindowCloseButton_Escape", Trigger::WindowCloseButton, Leave::Escape},
    {"WindowCloseButton_ItsCloseButton", Trigger::WindowCloseButton, Leave::ItsCloseButton},
    {"OpenKey_Escape", Trigger::OpenKey, Leave::Escape},
    {"OpenKey_ItsCloseButton", Trigger::OpenKey, Leave::ItsCloseButton},
    {"MergeKey_Escape", Trigger::MergeKey, Leave::Escape},
    {"MergeKey_ItsCloseButton", Trigger::MergeKey, Leave::ItsCloseButton},
    {"SecondStart_Escape", Trigger::SecondStart, Leave::Escape},
    {"SecondStart_ItsCloseButton", Trigger::SecondStart, Leave::ItsCloseButton},
};

INSTANTIATE_TEST_SUITE_P(Ways, QuestionLeftJourney, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) {
                             return std::string(info.param.name);
                         });

const QuitCase kCases[] = {
    {"CloseButton", Route::CloseButton},
    {"ExitAction", Route::ExitAction},
};

INSTANTIATE_TEST_SUITE_P(Quit, UnsavedChangesJourney, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
