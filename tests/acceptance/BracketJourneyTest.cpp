// A hand-held bracket, as a photographer brings it home: three exposures of
// the courtyard (-2, 0 and +2 EV), the middle one taken after the camera moved
// a few pixels and turned half a degree. It is chosen in the merge picker with
// alignment and ghost reduction on, tone-mapped in each of the three modes,
// saved as a Radiance file and as an OpenEXR file, and the OpenEXR file is
// opened again. The merged picture must be aligned: laid over the merge of
// the same bracket taken from a tripod, it leaves no double edges, where the
// moved bracket merged without alignment does.
#include "AcceptanceFixture.h"
#include "BracketSynth.h"
#include "BracketRegistration.h"
#include "CAlgorithmWidget.h"
#include "CMergeHDRWidget.h"
#include "ExrScene.h"
#include "FreeImagePicture.h"
#include "SaveController.h"

#include <FreeImage.h>

#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

const std::string kCourtyard = BRIVANE_TEST_DATA_DIR "/courtyard_256x128.exr";

// The camera's move before the middle frame: pixels right and down, and
// degrees counter-clockwise about the frame's centre.
constexpr double kMoveX = 6.0;
constexpr double kMoveY = -4.0;
constexpr double kTurnDegrees = 0.5;

// Mean absolute difference of two pictures of one size, in grey levels.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return -1.0;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (3.0 * x.width() * x.height());
}

class BracketJourney : public AcceptanceTest
{
protected:
    // A click on a check box's square, where a user clicks it (the middle of
    // a wide box may be empty space that does not toggle it).
    static bool clickBox(QCheckBox* box)
    {
        if (!box || !box->isVisible() || !box->isEnabled())
            return false;
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, square.center());
        return true;
    }

    // IMG_0001.JPG to IMG_0003.JPG in `folder`: the courtyard at 512 x 256,
    // exposed at -2, 0 and +2 EV; with `moved`, the 0 EV frame is taken
    // after the camera's move (what leaves the frame is replaced by a mirror
    // of what stays, as a real frame would show more of the scene there).
    QStringList writeBracket(const QString& folder, bool moved)
    {
        cv::Mat scene = BracketSynth::normaliseMedian(readExrScene(kCourtyard), 0.18);
        // Linear: a cubic enlargement overshoots beside the sun's edges and
        // would draw dark rims round every light that the camera never saw.
        cv::resize(cv::Mat(scene), scene, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
        EXPECT_TRUE(QDir().mkpath(path(folder)));
        QStringList files;
        int number = 1;
        for (int ev : {-2, 0, 2}) {
            // The moved frame gets pixels of its own: warped into a header
            // that shares the scene's pixels, it would move the scene, and
            // with it every exposure taken after it.
            cv::Mat frame;
            if (moved && ev == 0) {
                cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(scene.cols / 2.f, scene.rows / 2.f),
                                                       kTurnDegrees, 1.0);
                move.at<double>(0, 2) += kMoveX;
                move.at<double>(1, 2) += kMoveY;
                cv::warpAffine(scene, frame, move, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
            } else {
                frame = scene;
            }
            const QString file = path(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(number++, 4, 10, QLatin1Char('0')));
            FreeImageBitmap bitmap = bitmapFromPicture(BracketSynth::expose(frame, ev, CV_8U));
            if (!bitmap || !FreeImage_Save(FIF_JPEG, bitmap.get(), QFile::encodeName(file).constData(),
                                           JPEG_QUALITYSUPERB))
                return {};
            files << file;
        }
        return files;
    }

    // "Create HDR": in the picker, browse answers the bracket, the two options
    // are set as asked by clicks on their boxes, and "Merge" starts the
    // check; then waits for the merged picture in the view.
    [[nodiscard]] bool merge(const QStringList& bracket, bool alignment, bool deghosting, const QString& shotName)
    {
        dialogs.fileLists << bracket;
        CMergeHDRWidget* picker = window().mergePicker();
        bool optionsSet = false;
        QTimer::singleShot(0, picker, [&, picker] {
            if (!click(picker->selectImagePushButton)) {
                ADD_FAILURE() << "the picker's browse button cannot be clicked";
                picker->hide();
                return;
            }
            for (auto [box, wanted] : {std::pair<QCheckBox*, bool>{picker->alignmentCheckBox, alignment},
                                       std::pair<QCheckBox*, bool>{picker->deghostingCheckBox, deghosting}})
                if (box->isChecked() != wanted)
                    clickBox(box);
            optionsSet = picker->alignmentCheckBox->isChecked() == alignment
                         && picker->deghostingCheckBox->isChecked() == deghosting;
            if (!shotName.isEmpty())
                shot(shotName);
            if (!optionsSet || !click(picker->startMergeHDRPushButton)) {
                ADD_FAILURE() << "options " << picker->alignmentCheckBox->isChecked() << " "
                              << picker->deghostingCheckBox->isChecked() << ", merge button enabled "
                              << picker->startMergeHDRPushButton->isEnabled();
                picker->hide();
            }
        });
        // A check that never ends must not hang the journey; the guard ends
        // with this merge, so it never closes a later one's picker.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, picker, [picker] { picker->hide(); });
        guard.start(120000);
        answers().clear();
        if (!trigger("actCreateHDR"))
            return false;
        EXPECT_TRUE(optionsSet);
        EXPECT_EQ(window().sourcePaths(), bracket);
        if (!optionsSet || !waitFor(QStringLiteral("updatePreview"), 2) || !waitForPicture())
            return false;
        EXPECT_EQ(answers().count(QStringLiteral("pipelineError"), 2), 0);
        return waitForFittedPicture();
    }

    // Until the view shows the picture at the source's proportions (an answer
    // to a request made before the merged size was known may come first).
    [[nodiscard]] bool waitForFittedPicture()
    {
        return waitUntil([&] {
            const QImage shown = view()->image();
            if (shown.isNull() || view()->sourceHeight() <= 0 || window().isBusy())
                return false;
            const double want = double(view()->sourceWidth()) / view()->sourceHeight();
            return std::abs(double(shown.width()) / shown.height() - want) < 0.02;
        });
    }

    // A click on a tone-mapping mode of the panel; waits for the picture it
    // gives (the mode is sent on release, with command id 3). One request
    // may be answered more than once, and a late answer of the mode before
    // may still come: the wait is for a picture other than `before`.
    [[nodiscard]] QImage pickMode(const char* button, const QImage& before)
    {
        const int answered = answers().count(QStringLiteral("updatePreview"), 3);
        if (!click(button))
            return QImage();
        if (!waitUntil([&] {
                return answers().count(QStringLiteral("updatePreview"), 3) > answered && !window().isBusy()
                       && view()->image() != before;
            })
            || !waitForFittedPicture())
            return QImage();
        return view()->image();
    }

    // "Save As" with filter entry `entry` of the save dialog; true when the
    // finished-save message came and was answered.
    [[nodiscard]] bool saveAs(const QString& file, int entry)
    {
        dialogs.saves << file;
        dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(entry);
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        if (!trigger("actSaveAs"))
            return false;
        return waitUntil([&] { return !script.seen().isEmpty(); }) && waitUntilIdle()
               && script.messageIds() == QVector<int>{1} && QFile::exists(file);
    }

    static constexpr int kHdrEntry = 5;
};

TEST_F(BracketJourney, AMovedBracketIsMergedAlignedToneMappedSavedAndReopened)
{
    const QStringList moved = writeBracket(QStringLiteral("moved"), true);
    const QStringList still = writeBracket(QStringLiteral("still"), false);
    ASSERT_EQ(moved.size(), 3);
    ASSERT_EQ(still.size(), 3);
    // Only the middle frame moved: the others are the tripod's files.
    const auto contents = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(contents(moved[k]) == contents(still[k]), k != 1) << "frame " << k;
    ASSERT_TRUE(startProgram());

    // The moved bracket, with alignment and ghost reduction.
    ASSERT_TRUE(merge(moved, true, true, QStringLiteral("01-picker")));
    EXPECT_EQ(window().imageName(), QStringLiteral("IMG_0001_1And2More"));
    CAlgorithmWidget* panel = window().algorithmWidget();
    EXPECT_EQ(panel->imageKind(), 3);
    EXPECT_TRUE(panel->toneMappingEnabled());
    shot(QStringLiteral("02-merged"));

    // Each mode renders the merged picture its own way. The start mode is
    // picked last, since a click on the checked mode changes nothing.
    struct Mode {
        const char* button;
        const char* name;
        QImage shown;
    };
    std::vector<Mode> modes{{"EnhancerRadioButton", "03-enhancer", {}},
                            {"CompressorRadioButton", "04-compressor", {}},
                            {"BalancerRadioButton", "05-balancer", {}}};
    QImage shown = view()->image();
    for (Mode& mode : modes) {
        mode.shown = shown = pickMode(mode.button, shown);
        ASSERT_FALSE(mode.shown.isNull()) << mode.button;
        EXPECT_TRUE(child<QRadioButton>(mode.button)->isChecked());
        shot(QString::fromLatin1(mode.name));
    }
    for (size_t a = 0; a < modes.size(); ++a)
        for (size_t b = a + 1; b < modes.size(); ++b)
            EXPECT_GT(meanDifference(modes[a].shown, modes[b].shown), 2.0)
                << modes[a].button << " and " << modes[b].button << " look alike";
    EXPECT_TRUE(window().isModifiedFlag());

    // Radiance and OpenEXR, both through the HDR entry of the save dialog.
    // They hold the merged radiance, not the modes tried on it: those stay
    // unsaved.
    ASSERT_TRUE(saveAs(path("moved.hdr"), kHdrEntry));
    EXPECT_TRUE(window().isModifiedFlag());
    ASSERT_TRUE(saveAs(path("moved.exr"), kHdrEntry));
    EXPECT_TRUE(window().isModifiedFlag());
    const cv::Mat movedMerge = cv::imread(QFile::encodeName(path("moved.hdr")).toStdString(),
                                          cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
    ASSERT_FALSE(movedMerge.empty());
    const cv::Mat exr = readExrScene(QFile::encodeName(path("moved.exr")).toStdString());
    EXPECT_EQ(exr.size(), movedMerge.size());
    // Alignment keeps what every frame shows: a little less than the frame.
    EXPECT_LE(movedMerge.cols, 512);
    EXPECT_GE(movedMerge.cols, 480);
    EXPECT_LE(movedMerge.rows, 256);
    EXPECT_GE(movedMerge.rows, 230);
    // Both files hold the same radiance map.
    {
        cv::Mat a, b;
        cv::log(luminanceOf(movedMerge) + 1e-4, a);
        cv::log(luminanceOf(exr) + 1e-4, b);
        const double ratio = cv::mean(b - a)[0];
        cv::Mat diff = cv::abs(b - a - ratio);
        EXPECT_LT(cv::mean(diff)[0], 0.05) << "the OpenEXR file differs from the Radiance file";
    }

    // The OpenEXR file opened again, as any picture is, after "No" to the
    // question about the modes.
    dialogs.files << path("moved.exr");
    script.clear();
    script.answer({QStringLiteral("btn_No")});
    ASSERT_TRUE(trigger("actOpenFile"));
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForFittedPicture());
    // The name comes with the strip's thumbnail, which may follow the picture.
    EXPECT_TRUE(waitUntil([&] { return window().imageName() == QLatin1String("moved.exr"); }))
        << qPrintable(window().imageName());
    EXPECT_EQ(view()->sourceWidth(), exr.cols);
    EXPECT_EQ(view()->sourceHeight(), exr.rows);
    shot(QStringLiteral("06-reopened"));

    // The same scene from a tripod.
    ASSERT_TRUE(merge(still, true, true, QString()));
    shot(QStringLiteral("07-still-merged"));
    ASSERT_TRUE(saveAs(path("still.hdr"), kHdrEntry));

    // The moved bracket merged as it is: without alignment, and without
    // ghost reduction, which would take each moving place from one frame
    // and so hide double edges as well.
    ASSERT_TRUE(merge(moved, false, false, QString()));
    shot(QStringLiteral("08-moved-unaligned"));
    ASSERT_TRUE(saveAs(path("unaligned.hdr"), kHdrEntry));

    // Kept beside the shots, for whoever looks at them.
    const QString shots = QFileInfo(shot(QStringLiteral("09-end"))).absolutePath();
    for (const char* name : {"moved.hdr", "moved.exr", "still.hdr", "unaligned.hdr"}) {
        QFile::remove(shots + QLatin1Char('/') + QLatin1String(name));
        QFile::copy(path(QString::fromLatin1(name)), shots + QLatin1Char('/') + QLatin1String(name));
    }
    const auto read = [&](const char* name) {
        return cv::imread(QFile::encodeName(path(QString::fromLatin1(name))).toStdString(),
                          cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
    };
    const cv::Mat stillMerge = read("still.hdr");
    const cv::Mat unalignedMerge = read("unaligned.hdr");
    ASSERT_FALSE(stillMerge.empty());
    ASSERT_FALSE(unalignedMerge.empty());
    // A still bracket, and a bracket merged unaligned, keep the whole frame.
    EXPECT_EQ(stillMerge.size(), cv::Size(512, 256));
    EXPECT_EQ(unalignedMerge.size(), cv::Size(512, 256));

    // Laid over the still merge, the aligned merge leaves little more than
    // resampling alone (the still merge moved as the camera moved); the
    // unaligned merge leaves far more: its double edges.
    cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(stillMerge.cols / 2.f, stillMerge.rows / 2.f), kTurnDegrees, 1.0);
    move.at<double>(0, 2) += kMoveX;
    move.at<double>(1, 2) += kMoveY;
    cv::Mat movedStill;
    cv::warpAffine(stillMerge, movedStill, move, stillMerge.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);

    const RegistrationResidual aligned = residualAfterRegistration(stillMerge, movedMerge);
    const RegistrationResidual resampled = residualAfterRegistration(stillMerge, movedStill);
    const RegistrationResidual unaligned = residualAfterRegistration(stillMerge, unalignedMerge);
    ASSERT_TRUE(aligned.registered);
    ASSERT_TRUE(resampled.registered);
    ASSERT_TRUE(unaligned.registered);
    std::printf("left after laying over the still merge (RMS): aligned merge %.4f, still merge moved %.4f, "
                "unaligned merge %.4f\n",
                aligned.rms, resampled.rms, unaligned.rms);
    EXPECT_LT(aligned.rms, 3.0 * resampled.rms) << "the aligned merge shows double edges";
    EXPECT_GT(unaligned.rms, 3.0 * aligned.rms) << "the measure does not see the unaligned merge's double edges";
}

} // namespace
