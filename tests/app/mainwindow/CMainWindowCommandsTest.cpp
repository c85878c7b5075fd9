// The window's commands: every action as a table (text, picture, shortcut,
// enabled state, menu), which keys reach which action, no context menu, the
// menu bar, and the tool-bar buttons' status tips.
#include "MainWindowFixture.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace {

struct ActionCase
{
    const char* member;
    const char* text;
    const char* icon; // under ":/res/brivane/Images/", empty: none
    const char* keys; // text form, or empty with a standard key
    QKeySequence::StandardKey standard;
    bool enabled;
    const char* menu; // empty: in no menu
};

std::ostream& operator<<(std::ostream& os, const ActionCase& c)
{
    return os << c.member;
}

const ActionCase kActions[] = {
    {"actExit", "Exit", "MenuBar/Exit.png", "Ctrl+Q", QKeySequence::UnknownKey, true, "File"},
    {"actExportToPhotoshop", "Export To Photoshop ", "", "", QKeySequence::UnknownKey, true, ""},
    {"actBatch", "Batch", "MenuBar/batch.png", "Ctrl+B", QKeySequence::UnknownKey, true, "Batch"},
    {"actCheckUpdate", "Check For Updates", "MenuBar/update.png", "", QKeySequence::UnknownKey, true, "Help"},
    {"actAbout", "About", "MenuBar/about.png", "", QKeySequence::UnknownKey, true, "Help"},
    {"actRotateClockwise", "Rotate (right)", "", "Ctrl+L", QKeySequence::UnknownKey, false, ""},
    {"actRotateCounterClockwise", "Rotate (left)", "", "Ctrl+R", QKeySequence::UnknownKey, false, ""},
    {"actCompare", "Compare the edited image with the original", "", "", QKeySequence::UnknownKey, false, "Processing"},
    {"actPreviousImage", "Previous Image", "", "", QKeySequence::UnknownKey, false, ""},
    {"actNextImage", "Next Image", "", "", QKeySequence::UnknownKey, false, ""},
    {"actMinimize", "Minimize", "", "Ctrl+M", QKeySequence::UnknownKey, true, ""},
    {"actZoom", "Zoom", "", "", QKeySequence::UnknownKey, true, ""},
    {"actPreferences", "Preferences...", "", "", QKeySequence::UnknownKey, true, "File"},
    {"actOnlineHelp", "Online Help", "MenuBar/help.png", "", QKeySequence::UnknownKey, true, "Help"},
    {"actZoomFit", "Fit to Window", "", "", QKeySequence::UnknownKey, false, ""},
    {"actOriginalSize", "Original Size", "", "", QKeySequence::UnknownKey, false, ""},
    {"actOpenFile", "Open a file", "MenuBar/openfile.png", "", QKeySequence::Open, true, "File"},
    {"actOpenFolder", "Open a folder", "ToolBar/opendir.png", "Ctrl+Shift+O", QKeySequence::UnknownKey, true, ""},
    {"actRefresh", "Refresh", "ToolBar/fresh.png", "", QKeySequence::Refresh, false, ""},
    {"actSave", "Save", "MenuBar/save.png", "", QKeySequence::Save, false, "File"},
    {"actSaveAs", "Save As", "MenuBar/saveas.png", "Ctrl+Shift+S", QKeySequence::UnknownKey, false, "File"},
    {"actExport", "Export", "ToolBar/filesaveas.png", "", QKeySequence::Save, false, ""},
    {"actRotateRight", "Rotate (right)", "MenuBar/rotateclockwise.png", "Ctrl+R", QKeySequence::UnknownKey, false, "Processing"},
    {"actRotateLeft", "Rotate (left)", "MenuBar/rotatecounterclockwise.png", "Ctrl+L", QKeySequence::UnknownKey, false,
     "Processing"},
    {"actSwitch", "Compare the edited image with the original", "ToolBar/switch.png", "", QKeySequence::UnknownKey, false, ""},
    {"actUndo", "Undo", "MenuBar/undo.png", "", QKeySequence::Undo, false, "Processing"},
    {"actRedo", "Redo", "MenuBar/redo.png", "", QKeySequence::Redo, false, "Processing"},
    {"actPrevious", "Previous image", "ToolBar/previous.png", "", QKeySequence::UnknownKey, false, ""},
    {"actNext", "Next image", "ToolBar/next.png", "", QKeySequence::UnknownKey, false, ""},
    {"actSettings", "Preferences", "ToolBar/about.png", "", QKeySequence::UnknownKey, false, ""},
    {"actUserManual", "User Manual", "ToolBar/about.png", "", QKeySequence::UnknownKey, true, ""},
    {"actTips", "Tips", "Other/tip.png", "", QKeySequence::UnknownKey, true, ""},
    {"actFitWindow", "Fit to Window", "MenuBar/fit.png", "[", QKeySequence::UnknownKey, false, "Processing"},
    {"actOneToOne", "1:1", "MenuBar/originol.png", "]", QKeySequence::UnknownKey, false, "Processing"},
    {"actZoomIn", "Zoom in ", "MenuBar/zoomin.png", "Ctrl + +", QKeySequence::UnknownKey, false, ""},
    {"actZoomOut", "Zoom out  ", "MenuBar/zoomout.png", "Ctrl + -", QKeySequence::UnknownKey, false, ""},
    {"actCrop", "Crop", "MenuBar/crop.png", "Shift+C", QKeySequence::UnknownKey, false, "Processing"},
    {"actFlickr", "Flickr", "ToolBar/flickr.png", "", QKeySequence::UnknownKey, false, ""},
    {"actFacebook", "Facebook", "ToolBar/facebook_disabled.png", "", QKeySequence::UnknownKey, false, ""},
    {"actCreateHDR", "Create HDR", "MenuBar/merge.png", "Ctrl+H", QKeySequence::UnknownKey, true, "File"},
};

class ActionTableTest : public SharedMainWindowTest, public ::testing::WithParamInterface<ActionCase>
{
};

QImage picture(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_P(ActionTableTest, TextPictureShortcutAndPlace)
{
    CMainWindow& w = *shared;
    const ActionCase& c = GetParam();
    auto* a = w.findChild<QAction*>(QLatin1String(c.member));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromLatin1(c.text));
    if (*c.icon) {
        const QIcon expected(QStringLiteral(":/res/brivane/Images/") + QLatin1String(c.icon));
        ASSERT_FALSE(expected.pixmap(16, 16).isNull()) << c.icon;
        EXPECT_EQ(picture(a->icon()), picture(expected));
    } else {
        EXPECT_TRUE(a->icon().isNull());
    }
    const QKeySequence expected = c.standard != QKeySequence::UnknownKey ? QKeySequence(c.standard)
                                                                        : QKeySequence(QString::fromLatin1(c.keys));
    EXPECT_EQ(a->shortcut(), expected) << a->shortcut().toString().toStdString();

    // Which menus show it; unplaced actions are on no widget at all.
    QStringList menus;
    for (QWidget* widget : a->associatedWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            menus << menu->title();
    if (*c.menu)
        EXPECT_EQ(menus, QStringList{QString::fromLatin1(c.menu)});
    else
        EXPECT_TRUE(a->associatedWidgets().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryAction, ActionTableTest, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<ActionCase>& info) {
                             return std::string(info.param.member);
                         });

TEST_F(MainWindowTest, ActionsEnabledAtCreation)
{
    // createActions alone, before construction's resetControls: a second
    // call on a built window makes fresh actions of the same names.
    CMainWindow& w = makeWindow();
    w.createActions();
    for (const ActionCase& c : kActions) {
        QAction* newest = nullptr;
        for (QAction* a : w.findChildren<QAction*>(QLatin1String(c.member)))
            newest = a;
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->isEnabled(), c.enabled) << c.member;
    }
}

TEST_F(MainWindowTest, MenuBarOrderAndHeight)
{
    CMainWindow& w = makeWindow();
    EXPECT_EQ(w.menuBar()->height(), 27);
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"File", "Processing", "Batch", "Help"}));
    QStringList file;
    for (QAction* a : w.fileMenu->actions())
        file << a->objectName();
    EXPECT_EQ(file, (QStringList{"actCreateHDR", "actOpenFile", "actSave", "actSaveAs", "actPreferences", "actExit"}));
    QStringList processing;
    for (QAction* a : w.processingMenu->actions())
        processing << a->objectName();
    EXPECT_EQ(processing, (QStringList{"actCrop", "actRotateRight", "actRotateLeft", "actFitWindow", "actOneToOne",
                                       "actUndo", "actRedo", "actCompare"}));
}

TEST_F(MainWindowTest, ToolBarStatusTips)
{
    CMainWindow& w = makeWindow();
    EXPECT_EQ(w.pushButton_MergeHDR->statusTip(), QStringLiteral("Creat HDR"));
    EXPECT_EQ(w.pushButton_OpenFile->statusTip(), QStringLiteral("Open a File"));
    EXPECT_EQ(w.pushButton_ToolbarExport->statusTip(), QStringLiteral("Save"));
    EXPECT_EQ(w.pushButton_help->statusTip(), QStringLiteral("Help"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("HDR Brivane v3.0.2"));
    EXPECT_EQ(w.label_ImageName->text(), QString());
}

// Keys: the window is shown, active and in its ready state.
class ShortcutTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        CMainWindow& w = makeWindow();
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.unlockControls();
        // The unplaced actions are enabled too, so only their placement can
        // keep their keys from firing.
        for (QAction* a : w.findChildren<QAction*>())
            a->setEnabled(true);
    }

    int press(QKeySequence key, QAction* action)
    {
        QSignalSpy spy(action, &QAction::triggered);
        QTest::keySequence(window.get(), key);
        QApplication::processEvents();
        return spy.count();
    }
};

TEST_F(ShortcutTest, RotationKeysReachOnlyTheProcessingMenu)
{
    CMainWindow& w = *window;
    QSignalSpy right(w.actRotateRight, &QAction::triggered);
    QSignalSpy left(w.actRotateLeft, &QAction::triggered);
    QSignalSpy clockwise(w.actRotateClockwise, &QAction::triggered);
    QSignalSpy counter(w.actRotateCounterClockwise, &QAction::triggered);
    QTest::keySequence(&w, QKeySequence("Ctrl+R"));
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(w.rotation(), 270); // clockwise
    QTest::keySequence(&w, QKeySequence("Ctrl+L"));
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(w.rotation(), 0);
    EXPECT_EQ(clockwise.count(), 0);
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(ShortcutTest, SaveKeyReachesOnlySave)
{
    CMainWindow& w = *window;
    // "Save" asks for a path now: the scripted dialog answers "cancelled".
    ScriptedFileDialogs dialogs;
    QSignalSpy save(w.actSave, &QAction::triggered);
    QSignalSpy exportSpy(w.actExport, &QAction::triggered);
    QTest::keySequence(&w, QKeySequence::Save);
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(exportSpy.count(), 0);
}

TEST_F(ShortcutTest, KeysOfUnplacedActionsDoNothing)
{
    CMainWindow& w = *window;
    EXPECT_EQ(press(QKeySequence("Ctrl+M"), w.actMinimize), 0);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(press(QKeySequence("Ctrl+Shift+O"), w.actOpenFolder), 0);
    EXPECT_EQ(press(QKeySequence(QKeySequence::Refresh), w.actRefresh), 0);
}

TEST_F(MainWindowTest, RightClickShowsNoMenu)
{
    CMainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (QWidget* target : {static_cast<QWidget*>(&w), w.centralWidget(), w.widget_status, w.leftToolBarWidget}) {
        const QPoint at(target->width() / 2, target->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << target->objectName().toStdString();
    }
    EXPECT_TRUE(w.actions().isEmpty());
}

} // namespace
