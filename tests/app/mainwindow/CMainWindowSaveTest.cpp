// The main window's saving over the recording client: the save dialog and
// its filter, the values handed to the client, the save's answers, the
// sharing window's preview and save, the batch window and the hand-over to
// an external editor.
#include "CAlgorithmWidget.h"
#include "CBatch.h"
#include "CInformationDlg.h"
#include "CRenderViewWidget.h"
#include "CSharePage.h"
#include "CShareView.h"
#include "MainWindowFixture.h"
#include "MergeController.h"
#include "ModalDialogScript.h"
#include "SaveController.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>

namespace {

QStringList filterEntries()
{
    return SaveController::saveFileFilter().split(QStringLiteral(";;"));
}

class SaveTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeWindow();
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->show();
        window->setStatusFileName(QStringLiteral("IMG_0001.JPG"));
        window->unlockControls();
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    RecordedCall lastSave() const { return client.last(QStringLiteral("saveImage")); }
    int saves() const { return client.count(QStringLiteral("saveImage")); }
    // The client answers the window's save; the message it brings is closed.
    void answerSave(bool ok)
    {
        script.answer({QStringLiteral("ok_btn")});
        emit client.saveOK(CMainWindow::WindowSaveCmdId, ok);
    }
    // Chooses `file` with the filter entry `entry` in the next save dialog.
    void choose(const QString& file, int entry)
    {
        dialogs.saves << file;
        dialogs.saveFilters << filterEntries().value(entry);
    }

    QTemporaryDir folder;
    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

TEST_F(SaveTest, FirstSaveAsksInTheLastSaveFolderTheSecondSavesThereWithoutAsking)
{
    store(QStringLiteral("LastSavePath"), folder.path());
    choose(path("out.jpg"), 0);
    window->onsaveFile();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.calls[0].caption, QStringLiteral("Save File"));
    EXPECT_EQ(dialogs.calls[0].dir, folder.path() + QStringLiteral("/IMG_0001"));
    EXPECT_EQ(dialogs.calls[0].filter, SaveController::saveFileFilter());
    EXPECT_EQ(filterEntries().size(), 6);

    // Busy with the save plate until the answer.
    EXPECT_TRUE(window->isBusy());
    EXPECT_TRUE(window->renderView()->isSaveAnimating());
    EXPECT_FALSE(window->actSave->isEnabled());
    ASSERT_EQ(saves(), 1);
    EXPECT_EQ(lastSave().arg(0).toString(), path("out.jpg"));
    EXPECT_EQ(lastSave().arg(6).toInt(), CMainWindow::WindowSaveCmdId);
    EXPECT_TRUE(window->isSavedOnce());
    EXPECT_EQ(UserSettings::open()->value(QStringLiteral("veverudarevaro/LastSavePath")).toString(), folder.path());

    window->setModified(true);
    answerSave(true);
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(window->renderView()->isSaveAnimating());
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->actSave->isEnabled());

    window->onsaveFile();
    EXPECT_EQ(dialogs.calls.size(), 1);
    ASSERT_EQ(saves(), 2);
    EXPECT_EQ(lastSave().arg(0).toString(), path("out.jpg"));

    // A new picture asks again.
    answerSave(true);
    window->openFile(path("other.jpg"));
    EXPECT_FALSE(window->isSavedOnce());
}

TEST_F(SaveTest, AfterAMergeTheMergedNameIsProposedInTheDocumentsFolder)
{
    window->setStatusFileName(MergeController::mergedPictureName(QStringLiteral("/p/IMG_0001.JPG"), 3));
    EXPECT_FALSE(window->onsaveFileAs());
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                        + QStringLiteral("/IMG_0001_1And2More"));
    // Cancelled: nothing saved, the window usable again.
    EXPECT_EQ(saves(), 0);
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(window->isEnabled());
}

// Translates the save filter's entries and nothing else.
class FilterTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "CMainWindow" && QByteArray(source).startsWith("JPEG File"))
            return QString::fromUtf8(source).replace(QStringLiteral("File"), QStringLiteral("Datei"));
        return QString();
    }
};

struct FilterCase
{
    const char* name;
    int entry;
    bool tif16;
    bool hdr;
};

TEST_F(SaveTest, SixteenBitAndHdrChoicesFollowTheSelectedFilterAlsoUnderATranslation)
{
    const FilterCase cases[] = {
        {"Jpeg", 0, false, false}, {"Tiff8", 3, false, false}, {"Tiff16", 4, true, false}, {"Hdr", 5, false, true}};
    FilterTranslator translator;
    for (bool translated : {false, true}) {
        if (translated) {
            ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        }
        ASSERT_EQ(SaveController::saveFileFilter().contains(QStringLiteral("Datei")), translated);
        for (const FilterCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (translated ? " translated" : ""));
            choose(path(QStringLiteral("out.tif")), c.entry);
            ASSERT_TRUE(window->onsaveFileAs());
            EXPECT_EQ(dialogs.calls.last().filter, SaveController::saveFileFilter());
            EXPECT_EQ(lastSave().arg(5).toBool(), c.tif16);
            // The view's caption reads it while the save runs.
            EXPECT_EQ(window->isSavingHdr(), c.hdr);
            EXPECT_TRUE(window->isBusy());
            answerSave(true);
        }
    }
    QCoreApplication::removeTranslator(&translator);

    // A cancelled dialog still takes the choice it had.
    dialogs.saveFilters << filterEntries().value(4);
    EXPECT_FALSE(window->onsaveFileAs());
    EXPECT_TRUE(window->source16Bit());
}

TEST_F(SaveTest, AMissingSuffixIsCompletedFromTheFilterAndAnExistingNameIsAskedAbout)
{
    choose(path(QStringLiteral("plain")), 2);
    ASSERT_TRUE(window->onsaveFileAs());
    EXPECT_EQ(lastSave().arg(0).toString(), path(QStringLiteral("plain.png")));
    answerSave(true);

    QFile(path(QStringLiteral("taken.hdr"))).open(QIODevice::WriteOnly);
    // No: back to the dialog, which proposes the completed name.
    choose(path(QStringLiteral("taken")), 5);
    choose(path(QStringLiteral("free")), 5);
    script.clear();
    script.answer({QStringLiteral("no_btn")});
    ASSERT_TRUE(window->onsaveFileAs());
    EXPECT_EQ(script.messageIds(), QVector<int>{9});
    ASSERT_EQ(dialogs.calls.size(), 3);
    EXPECT_EQ(dialogs.calls[2].dir, path(QStringLiteral("taken.hdr")));
    EXPECT_EQ(lastSave().arg(0).toString(), path(QStringLiteral("free.hdr")));
    answerSave(true);

    // Yes: replaced.
    choose(path(QStringLiteral("taken")), 5);
    script.clear();
    script.answer({QStringLiteral("yes_btn")});
    ASSERT_TRUE(window->onsaveFileAs());
    EXPECT_EQ(script.messageIds(), QVector<int>{9});
    EXPECT_EQ(lastSave().arg(0).toString(), path(QStringLiteral("taken.hdr")));
    answerSave(true);

    // A name with a suffix is the user's: nothing added, nothing asked.
    choose(path(QStringLiteral("taken.hdr")), 0);
    script.clear();
    ASSERT_TRUE(window->onsaveFileAs());
    EXPECT_EQ(lastSave().arg(0).toString(), path(QStringLiteral("taken.hdr")));
    answerSave(true);
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
}

TEST_F(SaveTest, TheSaveValuesCarryThePanelTheRotationTheCropAndThePreferences)
{
    window.reset();
    store(QStringLiteral("colorspce"), 2);
    store(QStringLiteral("quality"), 0);
    makeWindow();
    window->setRotationValue(90);
    window->startSave(QStringLiteral("Photo.jpg"), CMainWindow::ShareSaveCmdId);

    // No busy state, no save plate, and "Save" still asks.
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(window->renderView()->isSaveAnimating());
    EXPECT_FALSE(window->isSavedOnce());
    ASSERT_EQ(saves(), 1);
    const RecordedCall call = lastSave();
    EXPECT_EQ(call.arg(0).toString(), QStringLiteral("Photo.jpg"));
    CAlgorithmWidget::ParameterValues expected{};
    QVector<QPoint> curve;
    window->algorithmWidget()->currentParameterValues(expected, curve);
    expected[33] = 90;
    const QVector<int> values = call.arg(1).value<QVector<int>>();
    ASSERT_EQ(values.size(), 42);
    EXPECT_EQ(values, QVector<int>(expected.begin(), expected.end()));
    QVector<double> crop;
    window->renderView()->appendCropState(crop);
    EXPECT_EQ(call.arg(2).value<QVector<double>>(), crop);
    EXPECT_EQ(call.arg(3).toInt(), 2);
    EXPECT_EQ(call.arg(4).toInt(), 0);
    EXPECT_EQ(call.arg(6).toInt(), 13);

    // The sharing window's answer is its own: the window's busy state and
    // messages stay as they are.
    choose(path(QStringLiteral("mine.jpg")), 0);
    ASSERT_TRUE(window->onsaveFileAs());
    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::ShareSaveCmdId, true);
    emit client.saveOK(CMainWindow::ShareSaveCmdId, false);
    EXPECT_TRUE(script.seen().isEmpty());
    EXPECT_TRUE(window->isBusy());
    EXPECT_TRUE(window->renderView()->isSaveAnimating());
}

TEST_F(SaveTest, AFailedSaveKeepsTheUnsavedMark)
{
    window->setModified(true);
    choose(path(QStringLiteral("out.jpg")), 0);
    ASSERT_TRUE(window->onsaveFileAs());
    answerSave(false);
    EXPECT_EQ(script.messageIds(), QVector<int>{2});
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->actSave->isEnabled());
}

TEST_F(SaveTest, ATurnInNoFileKeepsTheMarkThroughHdrSavesAndTheSharingSave)
{
    auto markIs = [&](bool on) {
        return window->isModifiedFlag() == on && window->isWindowModified() == on;
    };
    auto shareSave = [&] {
        window->startSave(QStringLiteral("Photo.jpg"), CMainWindow::ShareSaveCmdId);
        emit client.saveOK(CMainWindow::ShareSaveCmdId, true);
    };
    window->onRotateClockwise();
    ASSERT_TRUE(markIs(true));
    // A Radiance file holds the picture without the turn.
    choose(path(QStringLiteral("out.hdr")), 5);
    ASSERT_TRUE(window->onsaveFileAs());
    answerSave(true);
    EXPECT_EQ(script.messageIds(), QVector<int>{1});
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(markIs(true));
    // "Save" writes the same file again: still without the turn.
    window->onsaveFile();
    EXPECT_EQ(lastSave().arg(0).toString(), path(QStringLiteral("out.hdr")));
    answerSave(true);
    EXPECT_TRUE(markIs(true));

    // The sharing window's save is its own business, before and after the
    // picture's save to a JPEG (which holds the turn and clears the mark).
    shareSave();
    EXPECT_TRUE(markIs(true));
    choose(path(QStringLiteral("out.jpg")), 0);
    ASSERT_TRUE(window->onsaveFileAs());
    answerSave(true);
    EXPECT_TRUE(markIs(false));
    shareSave();
    EXPECT_TRUE(markIs(false));
}

struct PreviewCase
{
    const char* name;
    QSize small;   // the panel's small preview
    QSize working; // the client's working picture
    int rotation;
    QSize size;
    int orientation;
};

class SharePreview : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(SharePreview, ScaledTurnedAndFlagged)
{
    const PreviewCase& c = GetParam();
    // A red mark in the top left corner shows where the turn takes it.
    QImage small(c.small, QImage::Format_RGB888);
    small.fill(Qt::white);
    for (int y = 0; y < c.small.height() / 4; ++y)
        for (int x = 0; x < c.small.width() / 4; ++x)
            small.setPixelColor(x, y, Qt::red);
    int orientation = 99;
    const QImage p = CMainWindow::sharePreview(small, c.working.width(), c.working.height(), c.rotation, &orientation);
    EXPECT_EQ(p.size(), c.size);
    EXPECT_EQ(orientation, c.orientation);
    if (p.isNull())
        return;
    // Turned by 360 - rotation degrees: 0 keeps the mark at the top left,
    // 270 (for 90) takes it to the bottom left, 90 (for 270) to the top right.
    const QPoint mark = c.rotation == 90 ? QPoint(2, p.height() - 3)
                        : c.rotation == 270 ? QPoint(p.width() - 3, 2)
                                            : QPoint(2, 2);
    EXPECT_EQ(p.pixelColor(mark).red(), 255);
    EXPECT_LT(p.pixelColor(mark).green(), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharePreview,
    ::testing::Values(PreviewCase{"Landscape", {180, 120}, {1800, 1200}, 0, {480, 319}, 1},
                      PreviewCase{"LandscapeTurned90", {180, 120}, {1800, 1200}, 90, {319, 480}, -1},
                      PreviewCase{"LandscapeTurned270", {180, 120}, {1800, 1200}, 270, {319, 480}, -1},
                      PreviewCase{"Small", {200, 150}, {400, 300}, 0, {400, 300}, 0},
                      PreviewCase{"Portrait", {120, 180}, {1200, 1800}, 0, {266, 400}, -1},
                      PreviewCase{"PortraitTurned90", {120, 180}, {1200, 1800}, 90, {400, 266}, 1},
                      PreviewCase{"NoPictureYet", {0, 0}, {0, 0}, 0, {0, 0}, 0}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST_F(SaveTest, ShareShowsTheTurnedPreviewInTheSharingWindow)
{
    QImage small(180, 120, QImage::Format_RGB888);
    small.fill(Qt::darkCyan);
    client.emitSmallPreview(0, small);
    client.ldrCacheSize = QSize(1800, 1200);

    for (int rotation : {0, 90}) {
        SCOPED_TRACE(rotation);
        window->renderView()->setRotationValue(rotation);
        // Looks at the sharing window once its exec runs, then closes it.
        QSize shown;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* view = qobject_cast<CShareView*>(QApplication::activeModalWidget());
            if (!view || !view->isVisible())
                return;
            poll.stop();
            shown = view->page(0)->imageLabel->pixmap(Qt::ReturnByValue).size();
            QTimer::singleShot(0, view, [view] { view->reject(); });
        });
        poll.start();
        client.clearCalls();
        window->onShare();
        EXPECT_EQ(client.count(QStringLiteral("getCacheSize")), 1);
        if (rotation == 0) {
            EXPECT_EQ(shown, QSize(480, 319)); // width 480 for flag 1
        } else {
            // 319 x 480, scaled to height 400 for flag -1.
            EXPECT_EQ(shown.height(), 400);
            EXPECT_LT(shown.width(), 300);
        }
    }
}

TEST_F(SaveTest, BatchResetsTheBatchWindowAndRunsItModally)
{
    store(QStringLiteral("lastIputpath"), folder.path());
    auto* batch = window->findChild<CBatch*>();
    ASSERT_NE(batch, nullptr);
    batch->inputLineEdit->setText(QStringLiteral("typed before"));
    script.answer({QStringLiteral("#reject")});
    window->onBatch();
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CBatch")});
    EXPECT_EQ(batch->inputLineEdit->text(), folder.path());
}

} // namespace
