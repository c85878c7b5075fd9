// The merge flow over a real engine client: a bracket of three JPEGs chosen
// in the picker ("Create HDR"), checked by the client's small imports, handed
// over, built into the strip and merged; and the GUI thread handling its
// events all through the import and merge.
#include "BracketSynth.h"
#include "CAlgorithmWidget.h"
#include "CMergeHDRWidget.h"
#include "ExrScene.h"
#include "RealClientWindow.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>

namespace {

const std::string kCourtyard = BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr";

class MergeOverClient : public RealClientWindowTest
{
protected:

    // IMG_0001.JPG to IMG_0003.JPG: the courtyard at -2, 0 and +2 EV,
    // enlarged `scale` times.
    QStringList writeBracket(int scale = 1)
    {
        cv::Mat scene = BracketSynth::normaliseMedian(readExrScene(kCourtyard), 0.18);
        if (scale > 1)
            cv::resize(cv::Mat(scene), scene, cv::Size(), scale, scale, cv::INTER_LINEAR);
        QStringList paths;
        int number = 1;
        for (int ev : {-2, 0, 2}) {
            const cv::Mat bgr = BracketSynth::expose(scene, ev, CV_8U);
            QImage image(bgr.cols, bgr.rows, QImage::Format_RGB888);
            for (int y = 0; y < bgr.rows; ++y) {
                const uchar* from = bgr.ptr<uchar>(y);
                uchar* to = image.scanLine(y);
                for (int x = 0; x < bgr.cols; ++x) {
                    to[3 * x] = from[3 * x + 2];
                    to[3 * x + 1] = from[3 * x + 1];
                    to[3 * x + 2] = from[3 * x];
                }
            }
            const QString file = m_shots.filePath(QStringLiteral("IMG_%1.JPG").arg(number++, 4, 10, QLatin1Char('0')));
            if (!image.save(file, "JPG", 95))
                return {};
            paths << file;
        }
        return paths;
    }

    // "Create HDR" with the picker driven from its own modal loop: browse
    // answers the bracket, OK starts the check. Returns once the picker has
    // closed (a passed check hides it).
    void chooseAndCheck(const QStringList& bracket)
    {
        ScriptedFileDialogs dialogs;
        dialogs.fileLists << bracket;
        CMergeHDRWidget* picker = window().mergePicker();
        QTimer::singleShot(0, picker, [picker] {
            picker->selectImagePushButton->click();
            picker->startMergeHDRPushButton->click();
        });
        // A check that never ends must not hang the program.
        QTimer::singleShot(120000, picker, [picker] { picker->hide(); });
        window().actCreateHDR->trigger();
        ASSERT_EQ(dialogs.calls.size(), 1);
        EXPECT_EQ(dialogs.calls.first().kind, QStringLiteral("openFiles"));
    }

    QTemporaryDir m_shots;
};

TEST_F(MergeOverClient, BracketChosenInThePickerIsMergedAndNamed)
{
    const QStringList bracket = writeBracket();
    ASSERT_EQ(bracket.size(), 3);
    ASSERT_TRUE(showWindow());

    chooseAndCheck(bracket);
    EXPECT_FALSE(window().mergePicker()->isVisible());
    // The check passed: the set was handed over and its strip built.
    ASSERT_EQ(window().sourcePaths(), bracket);
    ASSERT_EQ(window().selection().size(), 3);
    EXPECT_EQ(window().currentTile(), window().tileAt(0));
    EXPECT_TRUE(window().isModifiedFlag());
    {
        auto settings = UserSettings::open();
        EXPECT_EQ(settings->value(QStringLiteral("veverudarevaro/lastopendir")).toString(), m_shots.path());
        EXPECT_TRUE(settings->value(QStringLiteral("veverudarevaro/recentlyfileflag")).toBool());
    }

    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(answers().count(QStringLiteral("pipelineError"), 2), 0);
    EXPECT_EQ(window().imageName(), QStringLiteral("IMG_0001_1And2More"));
    EXPECT_TRUE(window().isModifiedFlag());
    EXPECT_TRUE(window().isWindowModified());
    CAlgorithmWidget* panel = window().algorithmWidget();
    EXPECT_EQ(panel->imageKind(), 3);
    EXPECT_TRUE(panel->toneMappingEnabled());
    EXPECT_TRUE(panel->panelEnabled());
    // The merged picture arrives in the view, at the bracket's proportions.
    // An answer to a request made before the merged size was known may be
    // shown first: wait for the fit's own.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = view()->image();
        return !shown.isNull() && shown.width() == 2 * shown.height();
    })) << "shown: " << view()->image().width() << "x" << view()->image().height();
    EXPECT_EQ(view()->sourceWidth(), 256);
}

// Counts the GUI thread's turns of a 5 ms timer while the work runs.
class TickCounter
{
public:
    explicit TickCounter(std::function<bool()> working)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, working] {
            if (working())
                ++ticksWhileWorking;
        });
        m_timer.start();
    }
    int ticksWhileWorking = 0;

private:
    QTimer m_timer;
};

TEST_F(MergeOverClient, EventsAreHandledWhileTheBracketImportsAndMerges)
{
    // 2048 x 1024: an import that lasts well beyond the engine set-ups the
    // client makes in the GUI thread beside it (a thumbnail's among them).
    const QStringList bracket = writeBracket(8);
    ASSERT_EQ(bracket.size(), 3);
    ASSERT_TRUE(showWindow());

    // From the import's start to the merged picture: the window is busy
    // throughout, and the work runs on the workers.
    TickCounter ticks([this] { return client().isImporting() || window().isBusy(); });
    chooseAndCheck(bracket);
    ASSERT_TRUE(window().isBusy());
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2));
    ASSERT_TRUE(waitUntilIdle());
    // The timer kept firing while the import and merge ran on the workers:
    // the GUI thread went round its loop more than once meanwhile.
    EXPECT_GE(ticks.ticksWhileWorking, 2);
    EXPECT_EQ(window().imageName(), QStringLiteral("IMG_0001_1And2More"));
}

} // namespace
