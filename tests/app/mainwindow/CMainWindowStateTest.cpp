// The three control states as one table over every action and control, the
// size lock while busy, Help staying usable while busy.
#include "MainWindowFixture.h"

#include "CAlgorithmWidget.h"
#include "CRenderViewWidget.h"
#include "MainWindowControlStates.h"

#include <QAction>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace {

// E enabled, D disabled, '-' unchanged; 'U' and 'R': as the remembered
// Undo and Redo states.
struct StateCase
{
    const char* control;
    char reset;
    char lock;
    char unlock;
};

std::ostream& operator<<(std::ostream& os, const StateCase& c)
{
    return os << c.control;
}

const StateCase kStates[] = {
    {"actCreateHDR", 'E', 'D', 'E'},
    {"actOpenFile", 'E', 'D', 'E'},
    {"actExit", 'E', 'D', 'E'},
    {"actBatch", 'E', 'D', 'E'},
    {"actCheckUpdate", 'E', 'D', 'E'},
    {"actOnlineHelp", 'E', 'D', 'E'},
    {"actAbout", 'E', 'D', 'E'},
    {"actSave", 'D', 'D', 'E'},
    {"actSaveAs", 'D', 'D', 'E'},
    {"actCrop", 'D', 'D', 'E'},
    {"actRotateRight", 'D', 'D', 'E'},
    {"actRotateLeft", 'D', 'D', 'E'},
    {"actFitWindow", 'D', 'D', 'E'},
    {"actOneToOne", 'D', 'D', 'E'},
    {"actZoomFit", 'D', 'D', 'E'},
    {"actOriginalSize", 'D', 'D', 'E'},
    {"actZoomIn", 'D', 'D', 'E'},
    {"actZoomOut", 'D', 'D', 'E'},
    {"actRefresh", 'D', 'D', 'E'},
    {"actFlickr", 'D', 'D', 'E'},
    {"actRotateClockwise", '-', 'D', 'E'},
    {"actRotateCounterClockwise", '-', 'D', 'E'},
    {"actOpenFolder", '-', 'D', 'E'},
    {"actSettings", '-', 'D', 'E'},
    {"actTips", '-', 'D', 'E'},
    {"actExport", '-', 'D', 'D'},
    {"actFacebook", 'D', '-', 'E'},
    {"actUndo", 'D', 'D', 'U'},
    {"pButton_undo", 'D', 'D', 'U'},
    {"actRedo", 'D', 'D', 'R'},
    {"pButton_redo", 'D', 'D', 'R'},
    {"actPreviousImage", 'D', 'D', '-'},
    {"actNextImage", 'D', 'D', '-'},
    {"actPrevious", 'D', 'D', '-'},
    {"actNext", 'D', 'D', '-'},
    // Reset disables both, then the panel's setModified(false) reaches
    // updateEditState: Compare follows Undo, Switch is enabled. No
    // comparison may start while a request runs: the lock disables both, the
    // unlock gives them back as updateEditState would (nothing edited here:
    // Compare follows Undo).
    {"actCompare", 'D', 'D', 'U'},
    {"actSwitch", 'E', 'D', 'E'},
    {"pushButton_MergeHDR", 'E', 'D', 'E'},
    {"pushButton_OpenFile", 'E', 'D', 'E'},
    {"pushButton_ToolbarBatch", 'E', 'D', 'E'},
    {"pushButton_Share", 'D', 'D', 'E'},
    {"pushButton_ToolbarExport", 'D', 'D', 'E'},
    {"pushButton_ToolbarSaveAs", 'D', 'D', 'E'},
    {"pushButton_help", 'E', '-', '-'},
    {"horizontalSlider_statusbar", 'D', 'D', 'E'},
    {"pButton_Crop", 'D', 'D', 'E'},
    {"pButton_Clockwise", 'D', 'D', 'E'},
    {"pButton_CounterClockwise", 'D', 'D', 'E'},
    {"pButton_FixImage", 'D', 'D', 'E'},
    {"pButton_1to1image", 'D', 'D', 'E'},
    {"pButton_ZoomUP", 'D', 'D', 'E'},
    {"pButton_ZoomDown", 'D', 'D', 'E'},
};

class ControlStateTest : public SharedMainWindowTest, public ::testing::WithParamInterface<StateCase>
{
protected:
    bool enabled(const char* name)
    {
        if (auto* a = shared->findChild<QAction*>(QLatin1String(name)))
            return a->isEnabled();
        auto* w = shared->findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    }

    void setEnabled(const char* name, bool on)
    {
        if (auto* a = shared->findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(on);
        else if (auto* w = shared->findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(on);
    }

    // Runs `op` from both starting states and checks the outcome.
    template <typename Op>
    void check(char expected, Op op, const char* opName, bool undoFlag, bool redoFlag)
    {
        const char* name = GetParam().control;
        for (bool before : {false, true}) {
            setEnabled(name, before);
            op();
            bool want = before;
            switch (expected) {
            case 'E': want = true; break;
            case 'D': want = false; break;
            case 'U': want = undoFlag; break;
            case 'R': want = redoFlag; break;
            default: break;
            }
            EXPECT_EQ(enabled(name), want) << opName << " from " << (before ? "enabled" : "disabled");
        }
    }
};

TEST_P(ControlStateTest, FollowsTheTable)
{
    CMainWindow& w = *shared;
    const StateCase& c = GetParam();
    check(c.reset, [&] { w.resetControls(); }, "resetControls", false, false);
    check(c.lock, [&] { w.lockControls(); }, "lockControls", false, false);
    // Unlock restores Undo and Redo from the remembered flags, both ways.
    for (bool flag : {true, false}) {
        w.setUndoEnabled(flag);
        w.setRedoEnabled(!flag);
        check(c.unlock, [&] { w.unlockControls(); }, "unlockControls", flag, !flag);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryControl, ControlStateTest, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             return std::string(info.param.control);
                         });

// The window's own table names the same controls as this one and agrees
// with it wherever it has the last word. Compare and Switch follow the edit
// state after a reset and an unlock (this table records that outcome); only
// their lock is the table's alone.
TEST(ControlStateTable, MatchesTheWindowsTable)
{
    namespace S = MainWindowControlStates;
    std::set<std::string> product;
    for (const S::Row& row : S::rows()) {
        EXPECT_TRUE(product.insert(row.name).second) << row.name << " twice";
        const auto* c = std::find_if(std::begin(kStates), std::end(kStates),
                                     [&](const StateCase& s) { return std::string(s.control) == row.name; });
        ASSERT_NE(c, std::end(kStates)) << row.name;
        const bool followsEditState = row.unlock == S::Change::EditState;
        EXPECT_EQ(static_cast<char>(row.lock), c->lock) << row.name;
        if (!followsEditState) {
            EXPECT_EQ(static_cast<char>(row.reset), c->reset) << row.name;
            EXPECT_EQ(static_cast<char>(row.unlock), c->unlock) << row.name;
        }
    }
    for (const StateCase& c : kStates)
        EXPECT_EQ(product.count(c.control), 1u) << c.control;
}

TEST_F(MainWindowTest, StartsInTheNoPictureState)
{
    CMainWindow& w = makeWindow();
    EXPECT_FALSE(w.actSave->isEnabled());
    EXPECT_TRUE(w.actOpenFile->isEnabled());
    EXPECT_FALSE(w.horizontalSlider_statusbar->isEnabled());
    EXPECT_FALSE(w.isModifiedFlag());
    EXPECT_FALSE(w.isWindowModified());
}

TEST_F(MainWindowTest, BusyFixesTheSizeAndKeepsHelp)
{
    CMainWindow& w = makeWindow();
    w.show();
    w.unlockControls();
    const QSize minimum = w.minimumSize();
    const QSize maximum = w.maximumSize();
    w.startProcessing();
    EXPECT_TRUE(w.isBusy());
    EXPECT_EQ(w.minimumSize(), w.size());
    EXPECT_EQ(w.maximumSize(), w.size());
    EXPECT_TRUE(w.pushButton_help->isEnabled());
    for (QPushButton* b : {w.pushButton_MergeHDR, w.pushButton_OpenFile, w.pushButton_ToolbarBatch,
                           w.pushButton_ToolbarExport, w.pushButton_ToolbarSaveAs, w.pushButton_Share})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(w.algorithmWidget()->panelEnabled());
    EXPECT_TRUE(w.renderView()->isWaitAnimating());

    w.unlockControls();
    EXPECT_EQ(w.minimumSize(), minimum);
    EXPECT_EQ(w.maximumSize(), maximum);
    EXPECT_EQ(w.minimumSize(), QSize(1100, 600));
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(w.algorithmWidget()->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

} // namespace
