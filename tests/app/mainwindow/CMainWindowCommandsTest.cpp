// The window's commands: every action as a table (text, picture, shortcut,
// enabled state, menu), which keys reach which action, no context menu, the
// menu bar, and the tool-bar buttons' status tips.
#include "CAlgorithmWidget.h"
#include "CParameterSettingLog.h"
#include "MainWindowFixture.h"
#include "MessageCapture.h"
#include "ModalDialogAnswerer.h"
#include "ModalDialogScript.h"
#include "PresetFile.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>

namespace {

// The three strings that may be absent are empty, not null: the table test reads their first
// character to see whether there is a value. One row drives both the table test and the check of
// the enabled states.
struct ActionCase
{
    // The action's objectName, by which the tests look it up. It also becomes the name of the
    // row's test, so it must be unique and made of letters, digits or underscores.
    const char* member;
    const char* text;
    const char* icon; // under ":/res/brivane/Images/", empty: none
    const char* keys; // text form, or empty with a standard key
    // UnknownKey hands the decision to keys; any other value wins over it. With UnknownKey and
    // empty keys the action must have no shortcut at all.
    QKeySequence::StandardKey standard;
    // The state createActions gives, before resetControls. TextPictureShortcutAndPlace does not
    // look at it; ActionsEnabledAtCreation does.
    bool enabled;
    const char* menu; // empty: in no menu
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const ActionCase& c)
{
    return os << c.member;
}

// Some keys stand in two rows: Ctrl+R, Ctrl+L and the standard Save key. In each pair one row has
// a menu and the other has none, and an action on no widget cannot be reached by its shortcut, so
// the pair does not clash. Giving the second row a menu would make the key ambiguous, and Qt then
// triggers neither action. Trailing spaces in the texts are part of the comparison.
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

// One size and one pixel format for both sides, because QImage's comparison also fails when only
// the formats differ.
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
        // A path missing from the resources gives a null pixmap. Two null images compare equal, so
        // without this check an action without its picture could pass.
        ASSERT_FALSE(expected.pixmap(16, 16).isNull()) << c.icon;
        EXPECT_EQ(picture(a->icon()), picture(expected));
    } else {
        EXPECT_TRUE(a->icon().isNull());
    }
    // A standard key stands for the platform's first binding. For example, actUndo is compared
    // with QKeySequence(Undo), actBatch with "Ctrl+B", and actAbout with an empty sequence.
    const QKeySequence expected = c.standard != QKeySequence::UnknownKey ? QKeySequence(c.standard)
                                                                        : QKeySequence(QString::fromLatin1(c.keys));
    EXPECT_EQ(a->shortcut(), expected) << a->shortcut().toString().toStdString();

    // Which menus show it; unplaced actions are on no widget at all.
    QStringList menus;
    // An action knows the widgets it was added to. For a placed action only the menus are
    // gathered, so another widget holding it would not fail the row; for an unplaced one the whole
    // list has to be empty.
    for (QWidget* widget : a->associatedWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            menus << menu->title();
    // The lists are compared whole, so an action that sits in a second menu fails as well as one
    // that is missing from its own.
    if (*c.menu)
        EXPECT_EQ(menus, QStringList{QString::fromLatin1(c.menu)});
    else
        EXPECT_TRUE(a->associatedWidgets().isEmpty());
}

// The generator replaces the default numbering, so a failure names its action. GoogleTest refuses
// two rows with the same name when it registers the tests.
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
        // findChildren gives matches in child order and new children are appended, so the last
        // match is the action from the second createActions call. The first one carries the state
        // that construction left and would say nothing about createActions.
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
    // The bar holds one action per menu, and that action's text is the menu's title.
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"File", "Processing", "Batch", "Help"}));
    QStringList file;
    for (QAction* a : w.fileMenu->actions())
        file << a->objectName();
    // Compared by objectName over the complete menu. A separator is an action too and would add an
    // entry of its own, so adding one means changing this list. The entries match the rows of
    // kActions whose menu is "File"; the order is checked only here.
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
    // windowTitle() returns the text as it was set, with the "[*]" marker still in it. What the
    // user sees is checked in TheTitleShowsTheUnsavedMark.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("HDR Brivane v3.0.2[*]"));
    EXPECT_EQ(w.label_ImageName->text(), QString());
}

// The title carries the unsaved-changes mark: "*" after a change, gone
// once the change is undone or the picture saved.
TEST_F(MainWindowTest, TheTitleShowsTheUnsavedMark)
{
    MessageCapture messages;
    CMainWindow& w = makeWindow();
    w.show();
    // The native window, and with it windowHandle(), exists only after show().
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.unlockControls();
    client.emitLoaded(2, 400, 300, 400, 300);
    const QString clean = QStringLiteral("HDR Brivane v3.0.2");
    // The handle's title is the one passed to the platform: "[*]" has been replaced by "*" or by
    // nothing. windowTitle() would read the same in both states.
    EXPECT_EQ(w.windowHandle()->title(), clean);
    w.onRotateClockwise();
    EXPECT_EQ(w.windowHandle()->title(), clean + QLatin1Char('*'));
    w.onUndo();
    EXPECT_EQ(w.windowHandle()->title(), clean);
    w.onRedo();
    // Set by hand after the redo, so the next check shows the mark for a modified window, not that
    // onRedo alone brings it back.
    w.setModified(true);
    EXPECT_EQ(w.windowHandle()->title(), clean + QLatin1Char('*'));
    // The save's answer, with its message (1) answered.
    ModalDialogAnswerer saved;
    // The answer has to be arranged before the signal: the slot runs inside the emit, and its
    // modal message would hold the test there.
    saved.clickButton(QStringLiteral("ok_btn"));
    emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
    EXPECT_EQ(saved.messageId(), 1);
    EXPECT_EQ(w.windowHandle()->title(), clean);
    // Qt logs a warning that mentions the placeholder when a window is marked modified while its
    // title has no "[*]". A title set without the marker would show up here.
    for (const QString& m : messages.messages())
        EXPECT_FALSE(m.contains(QLatin1String("placeholder"))) << m.toStdString();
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
        // Qt matches shortcuts only in the active window. A failed ASSERT in SetUp also keeps the
        // test body from running, so a desktop that refuses activation does not appear as a dead
        // key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.unlockControls();
        // The unplaced actions are enabled too, so only their placement can
        // keep their keys from firing.
        for (QAction* a : w.findChildren<QAction*>())
            a->setEnabled(true);
    }

    // Returns how many times the key triggered the action, 0 meaning it was not reached. The key
    // goes to the window itself, not to a focused child, and pending events are handled before
    // counting.
    int press(QKeySequence key, QAction* action)
    {
        QSignalSpy spy(action, &QAction::triggered);
        QTest::keySequence(window.get(), key);
        QApplication::processEvents();
        return spy.count();
    }
};

// Four actions share two keys, and the spies watch all of them at once. If an unplaced twin were
// on a widget of the window, the key would be ambiguous and even the expected count of 1 would
// fail.
TEST_F(ShortcutTest, RotationKeysReachOnlyTheProcessingMenu)
{
    CMainWindow& w = *window;
    QSignalSpy right(w.actRotateRight, &QAction::triggered);
    QSignalSpy left(w.actRotateLeft, &QAction::triggered);
    QSignalSpy clockwise(w.actRotateClockwise, &QAction::triggered);
    QSignalSpy counter(w.actRotateCounterClockwise, &QAction::triggered);
    QTest::keySequence(&w, QKeySequence("Ctrl+R"));
    EXPECT_EQ(right.count(), 1);
    // A clockwise turn takes 90 off the angle, modulo 360: 0 becomes 270. The counter-clockwise
    // turn after it adds 90, and 360 is 0 again.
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
    // Both actions carry the standard Save key and both are enabled by SetUp, so the counts show
    // which of them is placed.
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
    // The zero count covers the action; this covers the effect, should something else react to
    // Ctrl+M.
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(press(QKeySequence("Ctrl+Shift+O"), w.actOpenFolder), 0);
    EXPECT_EQ(press(QKeySequence(QKeySequence::Refresh), w.actRefresh), 0);
}

// The keys reach the window when a value box has the focus, as it has
// after every change of its slider (undo, presets and loads included). The
// keys are pressed on the focused widget, as the user types them.
class BoxFocusShortcutTest : public MainWindowTest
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
        client.emitLoaded(2, 400, 300, 400, 300);
        panel()->setupForLdrImage();
        panel()->setPanelEnabled(true);
        // Cleared last, so a test that reads the client's calls does not meet those of the loading
        // and the panel setup.
        client.clearCalls();
    }

    CAlgorithmWidget* panel() const { return window->algorithmWidget(); }
    // The user types a number into the box and presses Return.
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        // Selecting first makes the typing replace the old number. Typed into a box showing 0,
        // "20" would otherwise join the old digit.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // A line edit is asked first, through a ShortcutOverride event, whether it wants a key, and a
    // stock one claims editing keys and printable characters. Sending the key to the focused
    // widget includes that step; sending it to the window would skip it. A failed ASSERT leaves
    // only this helper, not the calling test.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key(key), modifiers);
    }
};

TEST_F(BoxFocusShortcutTest, UndoAndRedoStepThroughEveryChangeFromTheBox)
{
    // Three boxes give three history steps, undone below in reverse order: saturation 15 to 0,
    // contrast -30 to 0, brightness 20 to 0. After the third, nothing is left and Undo goes off.
    type(panel()->lineEdit_8, QStringLiteral("20"));  // brightness
    type(panel()->lineEdit_9, QStringLiteral("-30")); // contrast
    type(panel()->lineEdit_10, QStringLiteral("15")); // saturation
    ASSERT_EQ(panel()->horizontalSlider_10->value(), 15);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));

    // Each undo moves a slider, whose box takes the focus: the next Ctrl+Z
    // comes from that box.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(panel()->horizontalSlider_10->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), panel()->lineEdit_10);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(panel()->horizontalSlider_9->value(), 0);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(panel()->horizontalSlider_8->value(), 0);
    EXPECT_FALSE(window->actUndo->isEnabled());

    for (const QKeySequence& redo : window->actRedo->shortcuts()) {
        // The platform's first Redo key (Ctrl+Y or Ctrl+Shift+Z).
        const int combined = redo[0];
        // A sequence entry packs key and modifiers into one integer, which is split for keyClick.
        // Ctrl+Y is 0x04000059: the mask keeps 0x04000000 (Ctrl) and its complement leaves 0x59
        // (Y).
        press(combined & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        break;
    }
    // One redo from the very start brings back the first step only, brightness 20.
    EXPECT_EQ(panel()->horizontalSlider_8->value(), 20);
    EXPECT_TRUE(window->actUndo->isEnabled());
}

struct BoxKeyCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The objectName of the action the key must trigger.
    const char* action;
};

class BoxKeyTest : public BoxFocusShortcutTest, public ::testing::WithParamInterface<BoxKeyCase>
{
};

TEST_P(BoxKeyTest, TheKeyReachesItsActionFromAFocusedBox)
{
    const BoxKeyCase& c = GetParam();
    // A change moves the focus to the slider's box, as after a load.
    panel()->horizontalSlider_8->setValue(40);
    ASSERT_EQ(QApplication::focusWidget(), panel()->lineEdit_8);
    // A change to undo, so Undo is there to be reached.
    type(panel()->lineEdit_8, QStringLiteral("10"));
    auto* action = window->findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(action, nullptr);
    // A disabled action would also give a count of 0; this separates that case from a key the box
    // has swallowed.
    ASSERT_TRUE(action->isEnabled());
    QSignalSpy triggered(action, &QAction::triggered);
    // For Crop this only starts the request: the dialog comes with the client's full picture,
    // which is not sent here, so nothing modal blocks the test.
    press(c.key, c.modifiers);
    EXPECT_EQ(triggered.count(), 1) << c.name;
}

// "[", "]" and Shift+C are printable and could end up as text in the box, while Ctrl+Z is a line
// edit's own undo key. These are the keys a focused box is most likely to keep.
INSTANTIATE_TEST_SUITE_P(
    Keys, BoxKeyTest,
    ::testing::Values(BoxKeyCase{"Undo", Qt::Key_Z, Qt::ControlModifier, "actUndo"},
                      BoxKeyCase{"OneToOne", Qt::Key_BracketRight, Qt::NoModifier, "actOneToOne"},
                      BoxKeyCase{"Fit", Qt::Key_BracketLeft, Qt::NoModifier, "actFitWindow"},
                      BoxKeyCase{"Crop", Qt::Key_C, Qt::ShiftModifier, "actCrop"},
                      BoxKeyCase{"RotateRight", Qt::Key_R, Qt::ControlModifier, "actRotateRight"}),
    [](const ::testing::TestParamInfo<BoxKeyCase>& info) { return info.param.name; });

// Keys no window action takes stay the box's own: digits, and Ctrl+Z once
// nothing is left to undo.
TEST_F(BoxFocusShortcutTest, OtherKeysStayInTheBox)
{
    type(panel()->lineEdit_8, QStringLiteral("20"));
    panel()->lineEdit_8->setFocus();
    panel()->lineEdit_8->selectAll();
    // The selected "20" is replaced by 3, and 4 is appended: "34".
    press(Qt::Key_3);
    press(Qt::Key_4);
    EXPECT_EQ(panel()->lineEdit_8->text(), QStringLiteral("34"));
    // The committed 20 is still a step that could be undone, so Undo is switched off by hand to
    // produce the state in which the box may keep Ctrl+Z.
    window->actUndo->setEnabled(false);
    QSignalSpy undo(window->actUndo, &QAction::triggered);
    press(Qt::Key_Z, Qt::ControlModifier); // the box's own undo of the typing
    EXPECT_EQ(undo.count(), 0);
    // Only a change is required, because how much typing one undo takes back is up to the line
    // edit.
    EXPECT_NE(panel()->lineEdit_8->text(), QStringLiteral("34"));
}

// A value typed into a box without Return, then another command: by key,
// by a click on a button that takes no focus, or by closing the window.
// The command finds the value taken as one step of its own, after the
// step in force (so the redo tail goes), and acts on it.
class TypedFirstTest;

// One command as two functions: act issues it while the typed value is still pending, and check
// runs after the checks common to every case. Both receive the fixture, which is why that class is
// declared ahead of this struct.
struct TypedFirstCase
{
    const char* name;
    std::function<void(TypedFirstTest&)> act;
    std::function<void(TypedFirstTest&)> check;
};

// The accessors are public because the lambdas in the case table are not members and cannot reach
// the protected parts of the base fixtures.
class TypedFirstTest : public BoxFocusShortcutTest, public ::testing::WithParamInterface<TypedFirstCase>
{
public:
    CMainWindow& w() { return *window; }
    CAlgorithmWidget* p() const { return panel(); }
    RecordingVxClient& recording() { return client; }
    // Presses the first chord only, which is enough for the one-chord shortcuts used here, and
    // sends it from the focused box.
    static void key(QKeySequence sequence)
    {
        const int combined = sequence[0];
        press(combined & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    }
    // The clicked buttons take no focus, so the box does not lose it and no focus change commits
    // the typed value. The command itself has to do that.
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The steps as "sender name=value" (slider steps) or "type N" (others).
    QStringList steps() const
    {
        QStringList list;
        for (const auto& step : panel()->historySteps()) {
            // A step can hold several entries; the first one names it. Brightness 20, for example,
            // reads "horizontalSlider_8=20". Undone steps stay in the list until a new step drops
            // them.
            const AdjustmentHistoryEntry& e = step.first();
            list << (e.entryType == 0 ? QStringLiteral("%1=%2").arg(e.sender->objectName()).arg(e.snapshot.value)
                                      : QStringLiteral("type %1").arg(e.entryType));
        }
        return list;
    }

    // Members, not locals of act, because check still reads the recorded calls and dialog classes
    // after act has returned.
    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
    QTemporaryDir presetFolder;

protected:
    void TearDown() override
    {
        // The location is set through a static function and so outlasts the test. It is reset
        // after every case, or a later test would look in the temporary folder, which is removed
        // with this fixture.
        PresetFile::setLocationForTests(QString());
        BoxFocusShortcutTest::TearDown();
    }
};

TEST_P(TypedFirstTest, TheTypedValueIsAStepBeforeTheCommandActs)
{
    const TypedFirstCase& c = GetParam();
    // Brightness 20, then 25 undone (Redo offers it), saved there.
    type(panel()->lineEdit_8, QStringLiteral("20"));
    // The history is now [20, 25]. The undo below moves back to index 0 and leaves 25 as the redo
    // tail that the pending value has to drop.
    type(panel()->lineEdit_8, QStringLiteral("25"));
    TypedFirstTest::key(QKeySequence(QKeySequence::Undo));
    ASSERT_EQ(panel()->horizontalSlider_8->value(), 20);
    ASSERT_TRUE(window->actRedo->isEnabled());
    // Makes index 0 the saved state, so any later mark comes from the typed value, and undoing
    // that value has to take the mark off again.
    panel()->setModified(false);
    client.clearCalls();

    // Saturation 30 typed, no Return.
    QLineEdit* box = panel()->lineEdit_10;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("30"));
    // Confirms that the value is still only text. Had typing alone moved the slider, the test
    // would prove nothing about the command.
    ASSERT_EQ(panel()->horizontalSlider_10->value(), 0);

    c.act(*this);
    // The first two steps are the same for each command: [8=20, 25] has become [8=20, 10=30]. The
    // mode and turn buttons add a third step, hence mid(0, 2). After an undo the typed step is
    // still listed, as the redo tail.
    EXPECT_EQ(steps().mid(0, 2), (QStringList{QStringLiteral("horizontalSlider_8=20"),
                                              QStringLiteral("horizontalSlider_10=30")}))
        << steps().join(QLatin1String(", ")).toStdString();
    // Still 20: an undo took back the typed value and not the step before it, and a redo did not
    // bring back 25.
    EXPECT_EQ(panel()->horizontalSlider_8->value(), 20);
    c.check(*this);
}

// Undone at once: the saved state again, Redo offers the typed value.
void typedValueUndone(TypedFirstTest& t)
{
    EXPECT_EQ(t.p()->horizontalSlider_10->value(), 0);
    // Index 0 is the brightness step, the one marked as saved, so the window is unmodified again.
    EXPECT_EQ(t.p()->historyIndex(), 0);
    EXPECT_TRUE(t.w().actRedo->isEnabled());
    EXPECT_FALSE(t.w().isWindowModified());
}

// In force and unsaved, nothing to redo.
void typedValueInForce(TypedFirstTest& t)
{
    // Shared by the commands that leave the typed value as the last step: a redo with nothing left
    // to redo, a cancelled open, a cancelled close and a preset save.
    EXPECT_EQ(t.p()->horizontalSlider_10->value(), 30);
    EXPECT_FALSE(t.w().actRedo->isEnabled());
    EXPECT_TRUE(t.w().isWindowModified());
    EXPECT_TRUE(t.w().isModifiedFlag());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TypedFirstTest,
    ::testing::Values(
        TypedFirstCase{"UndoKey", [](TypedFirstTest&) { TypedFirstTest::key(QKeySequence(QKeySequence::Undo)); },
                       typedValueUndone},
        TypedFirstCase{"UndoButton", [](TypedFirstTest& t) { TypedFirstTest::click(t.w().pButton_undo); },
                       typedValueUndone},
        TypedFirstCase{"RedoKey",
                       [](TypedFirstTest& t) { TypedFirstTest::key(t.w().actRedo->shortcuts().value(0)); },
                       [](TypedFirstTest& t) {
                           // Taking the typed value first drops the tail, so the Redo key has
                           // nothing to act on and the value stays.
                           typedValueInForce(t);
                           EXPECT_EQ(t.p()->historySize(), 2); // brightness 25 went with the redo tail
                       }},
        TypedFirstCase{"SaveKey",
                       [](TypedFirstTest& t) {
                           // Path and filter are queued before the key is pressed, because Save
                           // asks for them while the press is being handled.
                           t.dialogs.saves << QDir::temp().filePath(QStringLiteral("typed.jpg"));
                           t.dialogs.saveFilters << QString();
                           TypedFirstTest::key(QKeySequence(QKeySequence::Save));
                       },
                       [](TypedFirstTest& t) {
                           // The saved values hold it: saturation is parameter 11.
                           const QVector<int> values =
                               t.recording().last(QStringLiteral("saveImage")).arg(1).value<QVector<int>>();
                           // value() returns 0 for a list that is too short, so missing values
                           // fail the comparison instead of stopping the run.
                           EXPECT_EQ(values.value(11), 30);
                           // Arranged before saveOK is emitted, since the message that follows is
                           // modal. typedValueInForce does not fit this case: once saved, the
                           // window has to be unmodified.
                           t.script.answer({QStringLiteral("ok_btn")});
                           emit t.recording().saveOK(CMainWindow::WindowSaveCmdId, true);
                           EXPECT_FALSE(t.w().isWindowModified());
                       }},
        TypedFirstCase{"OpenKey",
                       [](TypedFirstTest& t) {
                           // pushButton_3 cancels the unsaved-changes question. The question
                           // itself is the evidence: the state before typing was marked as saved,
                           // so it appears only if the typed value was taken before the check for
                           // changes.
                           t.script.answer({QStringLiteral("pushButton_3")});
                           TypedFirstTest::key(QKeySequence(QKeySequence::Open));
                       },
                       [](TypedFirstTest& t) {
                           EXPECT_EQ(t.script.classes(), QStringList{QStringLiteral("CIsSave")});
                           // Cancelling stops the command before it asks for a file.
                           EXPECT_TRUE(t.dialogs.calls.isEmpty());
                           typedValueInForce(t);
                       }},
        TypedFirstCase{"CloseWindow",
                       [](TypedFirstTest& t) {
                           t.script.answer({QStringLiteral("pushButton_3")});
                           // close() returns false when the window refuses, here because the
                           // question was cancelled.
                           EXPECT_FALSE(t.w().close());
                       },
                       [](TypedFirstTest& t) {
                           EXPECT_EQ(t.script.classes(), QStringList{QStringLiteral("CIsSave")});
                           EXPECT_TRUE(t.w().isVisible());
                           typedValueInForce(t);
                       }},
        TypedFirstCase{"PresetSaveButton",
                       [](TypedFirstTest& t) {
                           // Redirected before the click, so the preset is written to the
                           // temporary folder and not to the user's own presets.
                           PresetFile::setLocationForTests(
                               t.presetFolder.filePath(QStringLiteral("parameterValues.xml")));
                           t.p()->parameterSettingLog()->comboBox->setEditText(QStringLiteral("Typed"));
                           t.script.answer({QStringLiteral("ok_btn")});
                           TypedFirstTest::click(t.p()->parameterSettingLog()->saveBtn);
                       },
                       [](TypedFirstTest& t) {
                           PresetFile::Preset preset;
                           // A new PresetFile reads the preset back, so the check covers what was
                           // stored and not what the panel shows. Index 11 is saturation, as in
                           // the saved image's values.
                           ASSERT_EQ(PresetFile().load(QStringLiteral("Typed"), &preset), PresetFile::Status::Ok);
                           EXPECT_EQ(preset.values[11], 30);
                           typedValueInForce(t);
                       }},
        TypedFirstCase{"ModeButton", [](TypedFirstTest& t) { TypedFirstTest::click(t.p()->BalancerRadioButton); },
                       [](TypedFirstTest& t) {
                           // The command's own step comes third, after the typed value. value(2)
                           // gives an empty string if it is missing, which fails the comparison.
                           EXPECT_EQ(t.steps().value(2), QStringLiteral("type 5"));
                           EXPECT_TRUE(t.p()->BalancerRadioButton->isChecked());
                       }},
        TypedFirstCase{"TurnButton", [](TypedFirstTest& t) { TypedFirstTest::click(t.w().pButton_Clockwise); },
                       [](TypedFirstTest& t) {
                           EXPECT_EQ(t.steps().value(2), QStringLiteral("type 3"));
                           // One clockwise turn from 0.
                           EXPECT_EQ(t.w().rotation(), 270);
                       }}),
    [](const ::testing::TestParamInfo<TypedFirstCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, RightClickShowsNoMenu)
{
    CMainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The window and three of its areas are tried separately, since a child widget can have a
    // context menu of its own.
    for (QWidget* target : {static_cast<QWidget*>(&w), w.centralWidget(), w.widget_status, w.leftToolBarWidget}) {
        const QPoint at(target->width() / 2, target->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        // sendEvent delivers the event at once; this also lets a popup that was only scheduled
        // appear before the check.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << target->objectName().toStdString();
    }
    // Actions added to the window itself would make their shortcuts live without a menu, and a
    // widget set to show its actions as a context menu would list them.
    EXPECT_TRUE(w.actions().isEmpty());
}

} // namespace
