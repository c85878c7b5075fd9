// The status words the worker sends, decoded into the updater object's
// signals and the result code; and their queued way into the window.
#include "CBegingUpdater.h"
#include "CProgressBar.h"
#include "UpdateDialog.h"
#include "UpdateResources.h"
#include "UpdateStatus.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace Updater;

namespace {

// Every signal of the updater object, in order of emission.
class StatusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initUpdateResources(); }

    // The result starts at -1 to tell "no end yet" from success, which is 0. onUpdateStatus()
    // receives just the word and finds its target through the shared state, so the updater is
    // registered there first. The lambdas have no receiver object and run directly in the emitting
    // thread, so seen records the order of emission.
    StatusTest()
    {
        state().resultCode.store(-1);
        state().updater = &updater;
        QObject::connect(&updater, &CBegingUpdater::downloadProgress,
                         [this](int p) { seen << QStringLiteral("downloadProgress %1").arg(p); });
        QObject::connect(&updater, &CBegingUpdater::setText, [this](const QString& t) { seen << "setText " + t; });
        QObject::connect(&updater, &CBegingUpdater::closedlg, [this] { seen << QStringLiteral("closedlg"); });
        QObject::connect(&updater, &CBegingUpdater::disableButton, [this] { seen << QStringLiteral("disableButton"); });
    }
    // The state outlives the fixture, while the updater and its window do not, so the pointers to
    // them are cleared before the members are destroyed.
    ~StatusTest() override
    {
        state().updater = nullptr;
        state().progressBar = nullptr;
        state().resultCode.store(0);
    }

    static UpdaterState& state() { return updaterState(); }

    CBegingUpdater updater;
    QStringList seen;
};

const QString kWorking = QStringLiteral("setText Updating\u2026");

TEST_F(StatusTest, ResultWordEndsTheRun)
{
    onUpdateStatus(resultWord(2));
    EXPECT_EQ(state().resultCode.load(), 2);
    EXPECT_EQ(seen, QStringList {QStringLiteral("closedlg")});
}

// Step 10 alone would store 0, and the progress byte alone would move the bar. With a result
// present neither happens: 18 is stored and closedlg comes once.
TEST_F(StatusTest, ResultWordWinsOverTheLowerBytes)
{
    onUpdateStatus(resultWord(18) | progressWord(40) | stepWord(10));
    EXPECT_EQ(state().resultCode.load(), 18);
    EXPECT_EQ(seen, QStringList {QStringLiteral("closedlg")});
}

TEST_F(StatusTest, ProgressWordMovesTheBar)
{
    // The progress value sits in the second byte: 0x0500 is 5 percent. The step byte is 0, which
    // by itself sets the working text, so the single signal shows that progress is handled in its
    // place.
    onUpdateStatus(0x0500);
    EXPECT_EQ(seen, QStringList {QStringLiteral("downloadProgress 5")});
    // Same thread: delivered at once. 5 x 2.66 = 13.3 pixels.
    EXPECT_EQ(updater.dialog()->progressBar()->fillWidth(), 13);
    EXPECT_EQ(state().resultCode.load(), -1) << "progress is no end";
}

// Cancel is disabled before the text changes, and the list comparison fixes that order.
TEST_F(StatusTest, PayloadReadDisablesCancelThenSetsText)
{
    onUpdateStatus(stepWord(6));
    EXPECT_EQ(seen, (QStringList {QStringLiteral("disableButton"), kWorking}));
    EXPECT_FALSE(updater.dialog()->pushButton->isEnabled());
}

TEST_F(StatusTest, AllAppliedIsSuccess)
{
    onUpdateStatus(stepWord(10));
    EXPECT_EQ(state().resultCode.load(), 0);
    EXPECT_EQ(seen, QStringList {QStringLiteral("closedlg")});
}

// Together with the tests for 6 and 10 this covers all 256 step values: seven set the working
// text, 2 has its own text, and 7 and 11 to 255 do nothing.
TEST_F(StatusTest, StepTable)
{
    for (int step : {0, 1, 3, 4, 5, 8, 9})
        onUpdateStatus(stepWord(step));
    QStringList expected;
    for (int i = 0; i < 7; ++i)
        expected << kWorking;
    EXPECT_EQ(seen, expected);
    seen.clear();
    onUpdateStatus(stepWord(2));
    EXPECT_EQ(seen, QStringList {QStringLiteral("setText New version downloaded successfully!")});
    seen.clear();
    onUpdateStatus(stepWord(7));
    for (int step = 11; step < 256; ++step)
        onUpdateStatus(stepWord(step));
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(state().resultCode.load(), -1);
}

// The window lives in the GUI thread, so signals from the worker are queued for it. After join()
// both have been emitted but not delivered; processEvents() then moves the bar to 50 x 2.66 = 133
// pixels and disables the button.
TEST_F(StatusTest, FromTheWorkerThreadTheWindowChangesOnlyInTheGuiThread)
{
    std::thread worker([] {
        onUpdateStatus(progressWord(50));
        onUpdateStatus(stepWord(6));
    });
    worker.join();
    CProgressBar* bar = updater.dialog()->progressBar();
    EXPECT_EQ(bar->fillWidth(), 0) << "queued, not yet delivered";
    EXPECT_TRUE(updater.dialog()->pushButton->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->fillWidth(), 133);
    EXPECT_FALSE(updater.dialog()->pushButton->isEnabled());
}

} // namespace
