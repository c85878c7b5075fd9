// The window's merge flow over the recording client: the rules of a merge
// set, the merged picture's name, the hand-over from the picker, the
// commands that open the picker and the merge options, and the full-size
// preview answers by command id, whose pictures are made ready in pool
// threads and still show in the order the answers came.
#include "MainWindowFixture.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CAlignmentDlg.h"
#include "CMergeHDRWidget.h"
#include "CRenderViewWidget.h"
#include "MergeController.h"
#include "ModalDialogAnswerer.h"
#include "PoolWork.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A stand-in tile: the properties the strip gives its tiles.
std::unique_ptr<QObject> tile(const QString& path, const QVariant& width = QVariant(),
                              const QVariant& height = QVariant())
{
    auto t = std::make_unique<QObject>();
    t->setProperty("src_path", path);
    if (width.isValid())
        t->setProperty("src_width", width);
    if (height.isValid())
        t->setProperty("src_height", height);
    return t;
}

struct SetCase {
    const char* name;
    std::vector<std::tuple<const char*, int, int>> tiles; // path, width, height (0: not arrived)
    bool consistent;
};

TEST(MergeSetRules, Table)
{
    const SetCase cases[] = {
        {"three equal JPEGs", {{"/s/a.JPG", 3000, 2000}, {"/s/b.JPG", 3000, 2000}, {"/s/c.jpg", 3000, 2000}}, true},
        {"JPG with JPEG", {{"/s/a.JPG", 3000, 2000}, {"/s/b.JPEG", 3000, 2000}}, false},
        {"one row shorter", {{"/s/a.JPG", 3000, 2000}, {"/s/b.JPG", 3000, 1999}}, false},
        {"width differs last", {{"/s/a.tif", 30, 20}, {"/s/b.tif", 30, 20}, {"/s/c.tif", 31, 20}}, false},
        {"HDR among two", {{"/s/a.hdr", 30, 20}, {"/s/b.hdr", 30, 20}}, false},
        {"EXR last", {{"/s/a.exr", 30, 20}, {"/s/b.EXR", 30, 20}}, false},
        {"HDR alone", {{"/s/a.hdr", 30, 20}}, true},
        {"EXR alone", {{"/s/a.Exr", 30, 20}}, true},
        {"thumbnails not arrived", {{"/s/a.png", 0, 0}, {"/s/b.png", 0, 0}}, true},
        {"one thumbnail not arrived", {{"/s/a.png", 30, 20}, {"/s/b.png", 0, 0}}, false},
        {"none", {}, true},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QObject>> owned;
        QList<const QObject*> tiles;
        for (const auto& [path, w, h] : c.tiles) {
            owned.push_back(w ? tile(QString::fromLatin1(path), w, h) : tile(QString::fromLatin1(path)));
            tiles << owned.back().get();
        }
        EXPECT_EQ(MergeController::isConsistentMergeSet(tiles), c.consistent);
    }
}

TEST(MergeSetRules, MergedPictureName)
{
    EXPECT_EQ(MergeController::mergedPictureName(QStringLiteral("/shots/IMG_0001.JPG"), 3),
              QStringLiteral("IMG_0001_1And2More"));
    EXPECT_EQ(MergeController::mergedPictureName(QStringLiteral("/shots/a.b/bracket.tar.tif"), 12),
              QStringLiteral("bracket_1And11More"));
}

// Answers modal dialogs one after another: each step clicks a button of the
// next modal dialog of that class (dialogs that follow one another from
// inside a button's click).
class DialogSequence
{
public:
    explicit DialogSequence(QVector<QPair<QString, QString>> steps)
        : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    QStringList seen;
    QVector<int> messageIds; // -1 for dialogs without one

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_steps.isEmpty() || ++m_tries > 1000)
            return;
        const QString cls = QString::fromLatin1(modal->metaObject()->className());
        if (cls != m_steps.first().first)
            return;
        auto* button = modal->findChild<QAbstractButton*>(m_steps.first().second);
        if (!button)
            return;
        seen << cls;
        int id = -1;
        if (modal->metaObject()->indexOfMethod("messageId()") >= 0)
            QMetaObject::invokeMethod(modal, "messageId", Q_RETURN_ARG(int, id));
        messageIds << id;
        m_steps.removeFirst();
        // Clicked from an event of its own: the click may open the next
        // dialog, whose loop must see this timer again.
        QTimer::singleShot(0, button, &QAbstractButton::click);
    }

    QVector<QPair<QString, QString>> m_steps;
    QTimer m_timer;
    int m_tries = 0;
};

class MergeFlowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        CMainWindow& w = makeWindow();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    static QImage picture(int w = 400, int h = 300)
    {
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(QColor(120, 80, 40));
        return img;
    }

    // The picture the client renders for the view's newest region request:
    // its display size, exchanged when the view is turned.
    QImage rendered() const
    {
        const RecordedCall request = client.last(QStringLiteral("getPreview"));
        const int w = int(request.arg(0).toDouble());
        const int h = int(request.arg(1).toDouble());
        return view()->rotation() % 180 != 0 ? picture(h, w) : picture(w, h);
    }

    CRenderViewWidget* view() const { return window->renderView(); }
    CAlgorithmWidget* panel() const { return window->algorithmWidget(); }
};

TEST_F(MergeFlowTest, SetMergeSourcesStartsANewLoad)
{
    window->onRotateClockwise();
    const int base = window->requestBase();
    const QStringList files{QStringLiteral("/s/1.jpg"), QStringLiteral("/s/2.jpg")};
    window->setMergeSources(files, false, true);
    EXPECT_EQ(window->mergeFiles(), files);
    EXPECT_FALSE(window->alignmentDialog()->alignmentFlag());
    EXPECT_TRUE(window->alignmentDialog()->deghostingFlag());
    // A choice written by the picker does not show in the dialog's boxes.
    EXPECT_TRUE(window->alignmentDialog()->alignmentCheckBox->isChecked());
    EXPECT_EQ(window->rotation(), 0);
    EXPECT_EQ(view()->rotation(), 0);
    EXPECT_EQ(window->requestBase(), base + 1000);
    ASSERT_EQ(client.count(QStringLiteral("reset")), 1);
    EXPECT_EQ(client.last(QStringLiteral("reset")).arg(0).toInt(), -1);
    EXPECT_TRUE(client.last(QStringLiteral("reset")).arg(1).toString().isEmpty());
}

TEST_F(MergeFlowTest, CreateHdrRunsThePickerCleared)
{
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("cancelMergeHDR_Btn"));
    window->actCreateHDR->trigger();
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CMergeHDRWidget"));
    EXPECT_FALSE(window->mergePicker()->isVisible());
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);
}

TEST_F(MergeFlowTest, CreateHdrWithChangesAsksFirst)
{
    window->setModified(true);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("btn_No"));
    window->onMergeHDRImage();
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CIsSave"));
    // No: the picker is shown without waiting.
    EXPECT_TRUE(window->mergePicker()->isVisible());
    EXPECT_FALSE(window->mergePicker()->isModal());
    EXPECT_EQ(window->pendingAction(), 0);
    window->mergePicker()->hide();
}

TEST_F(MergeFlowTest, MergeOptionsWhileBusyShowMessageThree)
{
    window->startProcessing();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    window->onShowAlignmentDlg();
    EXPECT_EQ(answerer.messageId(), 3);
    EXPECT_EQ(client.count(QStringLiteral("loadImages")), 0);
}

TEST_F(MergeFlowTest, MergeOptionsCancelledAfterTheQuestionLoadNothing)
{
    window->setModified(true);
    DialogSequence answers({{QStringLiteral("CIsSave"), QStringLiteral("btn_No")},
                            {QStringLiteral("CAlignmentDlg"), QStringLiteral("pushButton_2")}});
    window->onShowAlignmentDlg();
    EXPECT_EQ(answers.seen, (QStringList{QStringLiteral("CIsSave"), QStringLiteral("CAlignmentDlg")}));
    // No runs the parked merge options; cancelling them loads nothing.
    EXPECT_EQ(window->pendingAction(), 0);
    EXPECT_EQ(client.count(QStringLiteral("loadImages")), 0);
}

TEST_F(MergeFlowTest, SaveAnswerChangesNothing)
{
    client.emitLoaded(2, 4000, 3000, 4000, 3000);
    window->startProcessing();
    const QImage before = view()->image();
    client.emitPreview(9, picture());
    EXPECT_TRUE(window->isBusy());
    EXPECT_TRUE(view()->isWaitAnimating());
    EXPECT_EQ(view()->image(), before);
}

TEST_F(MergeFlowTest, CropRegionAnswerRefitsWithoutShowing)
{
    client.emitLoaded(2, 4000, 3000, 4000, 3000);
    view()->setZoom(1.0, 0);
    panel()->setPanelEnabled(false);
    const QImage before = view()->image();
    client.clearCalls();
    client.emitPreview(10, picture());
    const double fit = view()->fitFactor();
    EXPECT_DOUBLE_EQ(view()->zoom(), fit);
    EXPECT_EQ(window->horizontalSlider_statusbar->value(), int(fit * 100));
    EXPECT_TRUE(panel()->panelEnabled());
    EXPECT_EQ(view()->image(), before);
    ASSERT_GE(client.count(QStringLiteral("getPreview")), 1);
    EXPECT_EQ(client.last(QStringLiteral("getPreview")).arg(7).toInt(), 0);
}

TEST_F(MergeFlowTest, AnswersThatEndTheBusyState)
{
    for (int cmd : {2, 3, 6, 15, 0}) {
        SCOPED_TRACE(cmd);
        client.emitLoaded(2, 4000, 3000, 4000, 3000);
        window->startProcessing();
        client.emitPreview(cmd, rendered());
        EXPECT_FALSE(window->isBusy());
        EXPECT_FALSE(view()->isWaitAnimating());
        EXPECT_TRUE(panel()->panelEnabled());
        EXPECT_TRUE(window->actSave->isEnabled());
        EXPECT_FALSE(view()->image().isNull());
    }
}

TEST_F(MergeFlowTest, ALateOlderAnswerIsNeverShownOverANewerOne)
{
    client.emitLoaded(2, 4000, 3000, 4000, 3000);
    view()->clearImages(true);
    const QSize size = rendered().size();
    // The newer answer ready to paint at once, or to be converted as well.
    for (QImage::Format newerFormat : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(newerFormat));
        QImage older(size, QImage::Format_RGB888);
        older.fill(Qt::red);
        QImage newer(size, newerFormat);
        newer.fill(Qt::blue);
        window->startProcessing();
        client.emitPreview(1, older);
        // The older picture is ready in the pool, not yet taken.
        waitForPoolTasks();
        client.emitPreview(3, newer);
        // The answer's state changes at once.
        EXPECT_FALSE(window->isBusy());
        EXPECT_FALSE(view()->isWaitAnimating());
        finishPoolWork();
        const QImage shown = view()->image();
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown.pixelColor(size.width() / 2, size.height() / 2), QColor(Qt::blue));
        const QImage painted = view()->grab().toImage();
        EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() / 2), QColor(Qt::blue));
    }
}

TEST_F(MergeFlowTest, TheSecondOfTwoQuickTileClicksKeepsItsPicture)
{
    // The first tile's picture is smoothed to the view's size in a pool
    // thread; the second, of unknown source size, is shown as it is.
    const auto first = tile(QStringLiteral("/s/a.jpg"), 6000, 4000);
    const auto second = tile(QStringLiteral("/s/b.jpg"));
    QImage red(280, 186, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(280, 186, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    window->showTileImage(first.get(), red);
    waitForPoolTasks();
    window->showTileImage(second.get(), blue);
    finishPoolWork();
    EXPECT_EQ(view()->placeholderImage().size(), QSize(280, 186));
    EXPECT_EQ(view()->placeholderImage().pixelColor(140, 93), QColor(Qt::blue));

    // The other way round the smoothed picture arrives and stays.
    window->showTileImage(second.get(), blue);
    window->showTileImage(first.get(), red);
    finishPoolWork();
    EXPECT_GT(view()->placeholderImage().width(), 280);
    EXPECT_EQ(view()->placeholderImage().pixelColor(140, 93), QColor(Qt::red));
}

TEST_F(MergeFlowTest, LiveAdjustmentOnlyShows)
{
    client.emitLoaded(2, 4000, 3000, 4000, 3000);
    window->startProcessing();
    client.emitPreview(1, picture());
    EXPECT_TRUE(window->isBusy());
    EXPECT_FALSE(view()->image().isNull());
}

TEST_F(MergeFlowTest, NullPictureIsIgnored)
{
    window->startProcessing();
    client.emitPreview(2, QImage());
    EXPECT_TRUE(window->isBusy());
}

TEST_F(MergeFlowTest, AfterAFailedLoadAnyAnswerOnlyClearsBusy)
{
    {
        ModalDialogAnswerer answerer;
        answerer.clickButton(QStringLiteral("ok_btn"));
        client.emitLoadFailed(2);
        EXPECT_EQ(answerer.messageId(), 4);
    }
    for (int cmd : {-1, 2, 3, 6}) {
        SCOPED_TRACE(cmd);
        window->startProcessing();
        panel()->setPanelEnabled(false);
        const int kind = panel()->imageKind();
        client.emitPreview(cmd, picture());
        EXPECT_FALSE(window->isBusy());
        EXPECT_FALSE(view()->isWaitAnimating());
        EXPECT_TRUE(view()->image().isNull());
        EXPECT_FALSE(panel()->panelEnabled());
        EXPECT_FALSE(window->actSave->isEnabled());
        EXPECT_EQ(panel()->imageKind(), kind);
        EXPECT_TRUE(window->imageName().isEmpty());
    }
}

// A merge set built in the strip: the picker's hand-over, the client's
// reset answer, and (when given) the thumbnails with their source sizes.
class MergeSetTest : public MergeFlowTest
{
protected:
    void buildSet(const QStringList& files)
    {
        window->setMergeSources(files, false, true);
        emit client.resetOK(-1);
    }
    void sizes(const QVector<QSize>& sizes)
    {
        for (int i = 0; i < sizes.size(); ++i)
            emit client.updateIcon(window->requestBase() + i, picture(70, 50), 0, sizes.at(i).width(),
                                   sizes.at(i).height());
    }
    // The merge options answered OK over the current selection.
    void mergeSelection()
    {
        ModalDialogAnswerer answerer;
        answerer.clickButton(QStringLiteral("pushButton"));
        window->onShowAlignmentDlg();
        EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CAlignmentDlg"));
    }
};

const QStringList kBracket{QStringLiteral("/shots/IMG_0001.JPG"), QStringLiteral("/shots/IMG_0002.JPG"),
                           QStringLiteral("/shots/IMG_0003.JPG")};

TEST_F(MergeSetTest, ThreeTilesLoadInStripOrder)
{
    buildSet(kBracket);
    ASSERT_EQ(client.count(QStringLiteral("loadImages")), 1);
    const RecordedCall load = client.last(QStringLiteral("loadImages"));
    EXPECT_EQ(load.arg(0).toString(), kBracket.join(QLatin1Char(';')));
    EXPECT_FALSE(load.arg(1).toBool());
    EXPECT_TRUE(load.arg(2).toBool());
    EXPECT_EQ(load.arg(3).toInt(), 2);
    EXPECT_EQ(load.arg(4).toInt(), window->colorSpace());
    EXPECT_EQ(load.arg(5).toInt(), window->intent());
    EXPECT_EQ(load.arg(6).toInt(), view()->width());
    EXPECT_EQ(load.arg(7).toInt(), view()->height());
    EXPECT_EQ(load.arg(8).toInt(), 0);
    // Busy and modified until the merged picture arrives.
    EXPECT_TRUE(window->isBusy());
    EXPECT_TRUE(view()->isWaitAnimating());
    EXPECT_FALSE(panel()->panelEnabled());
    EXPECT_FALSE(window->actCreateHDR->isEnabled());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_EQ(panel()->imageKind(), 3);
    EXPECT_FALSE(panel()->toneMappingEnabled());

    client.emitLoaded(2, 3000, 2000, 3000, 2000);
    client.emitPreview(2, rendered());
    EXPECT_EQ(window->imageName(), QStringLiteral("IMG_0001_1And2More"));
    EXPECT_EQ(panel()->imageKind(), 3);
    EXPECT_TRUE(panel()->toneMappingEnabled());
    EXPECT_FALSE(window->isBusy());
    EXPECT_FALSE(view()->isWaitAnimating());
    EXPECT_TRUE(panel()->panelEnabled());
    EXPECT_TRUE(window->actSave->isEnabled());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_FALSE(view()->image().isNull());
}

// The import worker may answer the first tile's thumbnail after the merge:
// the window keeps the set's name and picture.
TEST_F(MergeSetTest, ALateFirstThumbnailKeepsTheMergedNameAndPicture)
{
    buildSet(kBracket);
    client.emitLoaded(2, 3000, 2000, 3000, 2000);
    client.emitPreview(2, rendered());
    ASSERT_EQ(window->imageName(), QStringLiteral("IMG_0001_1And2More"));
    const QImage shown = view()->image();
    ASSERT_FALSE(shown.isNull());

    sizes({QSize(3000, 2000), QSize(3000, 2000), QSize(3000, 2000)});
    EXPECT_EQ(window->imageName(), QStringLiteral("IMG_0001_1And2More"));
    EXPECT_EQ(view()->image(), shown);
    EXPECT_FALSE(view()->isWaitAnimating());

    // Going on to one tile of the set names that tile again.
    window->showNextImage();
    EXPECT_EQ(window->imageName(), QStringLiteral("IMG_0002.JPG"));
}

TEST_F(MergeSetTest, CurrentTileIsTheFirstInStripOrder)
{
    // The selection is a set whose order follows the tiles' addresses; a
    // long set built a few times leaves a wrong pick no chance to pass.
    QStringList files;
    for (int i = 1; i <= 9; ++i)
        files << QStringLiteral("/shots/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        window->setBusy(false);
        window->setModified(false);
        buildSet(files);
        ASSERT_EQ(window->selection().size(), files.size());
        ActionLabel* first = window->tileAt(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->property("src_path").toString(), files.first());
        EXPECT_EQ(window->currentTile(), first);
        client.emitLoaded(2, 3000, 2000, 3000, 2000);
        client.emitPreview(2, rendered());
        EXPECT_EQ(window->imageName(), QStringLiteral("IMG_0001_1And8More"));
        // Next goes on from the first tile.
        window->showNextImage();
        EXPECT_EQ(window->currentPath(), files.at(1));
    }
}

TEST_F(MergeSetTest, SelectionWithTheirSizesMergesAgain)
{
    buildSet(kBracket);
    sizes({{3000, 2000}, {3000, 2000}, {3000, 2000}});
    client.emitLoaded(2, 3000, 2000, 3000, 2000);
    client.emitPreview(2, rendered());
    client.clearCalls();
    window->alignmentDialog()->alignmentCheckBox->setChecked(true);
    window->alignmentDialog()->deghostingCheckBox->setChecked(false);
    window->setModified(false);
    mergeSelection();
    ASSERT_EQ(client.count(QStringLiteral("loadImages")), 1);
    const RecordedCall load = client.last(QStringLiteral("loadImages"));
    EXPECT_EQ(load.arg(0).toString(), kBracket.join(QLatin1Char(';')));
    EXPECT_TRUE(load.arg(1).toBool());
    EXPECT_FALSE(load.arg(2).toBool());
    EXPECT_EQ(window->alignmentDialog()->selectImageNum->text(), QStringLiteral("Select 3 images"));
}

TEST_F(MergeSetTest, InconsistentSelectionsGiveMessageSeven)
{
    struct Case {
        const char* name;
        QStringList files;
        QVector<QSize> sizes;
    };
    const Case cases[] = {
        {"JPG with JPEG", {QStringLiteral("/s/a.JPG"), QStringLiteral("/s/b.JPEG")}, {{3000, 2000}, {3000, 2000}}},
        {"one row shorter", {QStringLiteral("/s/a.JPG"), QStringLiteral("/s/b.JPG")}, {{3000, 2000}, {3000, 1999}}},
        {"an HDR file", {QStringLiteral("/s/a.hdr"), QStringLiteral("/s/b.hdr")}, {{3000, 2000}, {3000, 2000}}},
        {"an EXR file", {QStringLiteral("/s/a.EXR"), QStringLiteral("/s/b.exr")}, {{3000, 2000}, {3000, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The build's own check answers the suffix rules at once.
            ModalDialogAnswerer early;
            early.clickButton(QStringLiteral("ok_btn"));
            buildSet(c.files);
        }
        sizes(c.sizes);
        window->setBusy(false);
        window->setModified(false);
        client.clearCalls();
        DialogSequence answers({{QStringLiteral("CAlignmentDlg"), QStringLiteral("pushButton")},
                                {QStringLiteral("CInformationDlg"), QStringLiteral("ok_btn")}});
        window->onShowAlignmentDlg();
        EXPECT_EQ(answers.messageIds, (QVector<int>{-1, 7}));
        EXPECT_EQ(client.count(QStringLiteral("loadImages")), 0);
        EXPECT_FALSE(window->isBusy());
    }
}

TEST_F(MergeSetTest, AnHdrFileAloneIsConsistent)
{
    buildSet({QStringLiteral("/s/only.hdr")});
    ASSERT_EQ(client.count(QStringLiteral("loadImages")), 1);
    EXPECT_EQ(client.last(QStringLiteral("loadImages")).arg(0).toString(), QStringLiteral("/s/only.hdr"));
}

// A single file opened: the load's preview answer (-1) sets the panel up by
// the file's kind.
class OpenedFileTest : public MergeFlowTest
{
protected:
    void open(const QString& path, bool tiff16 = false)
    {
        window->openFile(path);
        emit client.resetOK(-1);
        client.emitLoaded(-1, 3000, 2000, 3000, 2000, tiff16);
    }
};

TEST_F(OpenedFileTest, SixteenBitTiffIsSetUpAsRawOnce)
{
    open(QStringLiteral("/s/scan.tif"), true);
    ASSERT_EQ(window->currentPath(), QStringLiteral("/s/scan.tif"));
    ASSERT_TRUE(window->source16Bit());
    client.emitPreview(-1, rendered());
    EXPECT_EQ(panel()->imageKind(), 1);
    EXPECT_FALSE(window->source16Bit());
    EXPECT_FALSE(window->isBusy());
    // The view's fit answers with the load's id too: the set-up stays.
    client.emitPreview(-1, rendered());
    EXPECT_EQ(panel()->imageKind(), 1);
    // The next working picture's answer sets the panel up as LDR.
    client.emitLoaded(-1, 3000, 2000, 3000, 2000);
    client.emitPreview(-1, rendered());
    EXPECT_EQ(panel()->imageKind(), 0);
}

TEST_F(OpenedFileTest, KindOfTheFile)
{
    struct Case {
        const char* path;
        int kind;
    };
    const Case cases[] = {{"/s/a.jpg", 0}, {"/s/a.NEF", 1}, {"/s/a.hdr", 2}, {"/s/a.exr", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        panel()->setupForMergedHdrImage(true);
        open(QString::fromLatin1(c.path));
        client.emitPreview(-1, rendered());
        EXPECT_EQ(panel()->imageKind(), c.kind);
        EXPECT_FALSE(view()->image().isNull());
    }
}

// The client answers a load's id twice: its own pipeline restart, rendered
// before the view's region reached the worker, then the view's fit.
TEST_F(OpenedFileTest, RestartAnswerOfAnotherSizeEndsTheLoadUnshown)
{
    open(QStringLiteral("/s/a.jpg"));
    client.emitPreview(-1, picture(128, 128));
    EXPECT_TRUE(view()->image().isNull());
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(panel()->panelEnabled());
    EXPECT_EQ(panel()->imageKind(), 0);

    const QImage fitted = rendered();
    client.emitPreview(-1, fitted);
    EXPECT_EQ(view()->image().size(), fitted.size());
}

TEST_F(OpenedFileTest, TurnBetweenTheLoadAnswersKeepsItsMarkAndUndoStep)
{
    open(QStringLiteral("/s/a.jpg"));
    const QImage fitted = rendered();
    client.emitPreview(-1, fitted);
    window->onRotateClockwise();
    ASSERT_TRUE(window->isModifiedFlag());

    // The fit's own answer, unturned, after the turn.
    QImage late = fitted;
    late.fill(Qt::red);
    client.emitPreview(-1, late);
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->actUndo->isEnabled());
    EXPECT_NE(view()->image().pixelColor(0, 0), QColor(Qt::red));

    const QImage turned = rendered();
    client.emitPreview(1, turned);
    EXPECT_EQ(view()->image().size(), turned.size());

    window->actUndo->trigger();
    EXPECT_EQ(view()->rotation(), 0);
}

} // namespace
