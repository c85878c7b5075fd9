// The preferences: what a first start shows, what loadSettings restores, what
// Cancel goes back to, the unstored precision, stored values that are not a
// list's index, the keys, the window's shape and its drag.
#include "CSettingsDlg.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"
#include "MouseEvents.h"
#include "UserSettings.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test starts with an empty store (the test's own XDG_CONFIG_HOME).
class PreferencesTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The shape test reads its picture from a ":/"
    // resource path.
    static void SetUpTestSuite() { initBrivaneResources(); }
    // Clearing both before and after a test means it neither inherits values left by an earlier
    // run nor hands its own to the next test.
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }

    static void clearStore()
    {
        auto settings = UserSettings::open();
        settings->clear();
        // The dialog opens the store for itself, so the change is written out before this settings
        // object goes away.
        settings->sync();
    }

    // Takes the bare key and adds the group, so "quality" is written as "veverudarevaro/quality".
    // A dialog that already exists shows the new value only after its loadSettings is called.
    static void store(const QString& key, const QVariant& value)
    {
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("veverudarevaro/") + key, value);
        settings->sync();
    }

    // Lists the keys of every group, so an empty result proves that nothing at all was written,
    // not just nothing under the group that store() uses.
    static QStringList storedKeys() { return UserSettings::open()->allKeys(); }
};

TEST_F(PreferencesTest, FirstStartShowsTheDefaults)
{
    CSettingsDlg dlg;
    EXPECT_EQ(dlg.qualityComboBox->currentText(), QStringLiteral("High"));
    EXPECT_EQ(dlg.cbSetPrecisionMode->currentText(), QStringLiteral("Full Size"));
    EXPECT_EQ(dlg.colorSpaceComboBox->currentText(), QStringLiteral("sRGB"));
    EXPECT_EQ(dlg.intentComboBox->currentText(), QStringLiteral("Perceptual"));
    EXPECT_EQ(dlg.startupComboBox->currentText(), QStringLiteral("Show Welcome"));
    EXPECT_TRUE(dlg.isFullSizePrecision());
    EXPECT_TRUE(storedKeys().isEmpty()) << "the dialog reads the store, never writes it";
}

TEST_F(PreferencesTest, ListsHoldTheirItemsInIndexOrder)
{
    CSettingsDlg dlg;
    auto items = [](const QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    // The store holds list indexes, not texts, so the order is part of the stored format. If two
    // items changed places, a stored number would select another choice than the one the user
    // made.
    EXPECT_EQ(items(dlg.qualityComboBox), QStringList({"Low", "Middle", "High"}));
    EXPECT_EQ(items(dlg.cbSetPrecisionMode), QStringList({"Full Size", "Preview Size"}));
    EXPECT_EQ(items(dlg.colorSpaceComboBox), QStringList({"sRGB", "Adobe RGB", "ProPhoto"}));
    EXPECT_EQ(items(dlg.intentComboBox),
              QStringList({"Perceptual", "Relative Colorimetric", "Saturation", "Absolute Colorimetric"}));
    EXPECT_EQ(items(dlg.startupComboBox), QStringList({"Show Welcome", "Do Nothing"}));
}

TEST_F(PreferencesTest, StoredValuesShowInTheLists)
{
    // Each value differs from what a first start shows (quality 0 against 2, for example), so a
    // dialog that ignored the store would fail every check below.
    store(QStringLiteral("colorspce"), 1);
    store(QStringLiteral("intent"), 3);
    store(QStringLiteral("quality"), 0);
    // This key holds a bool and not an index, and the list runs the other way round from the
    // number: true is item 0, "Show Welcome", and false is item 1, "Do Nothing".
    store(QStringLiteral("showstartup"), false);
    CSettingsDlg dlg;
    EXPECT_EQ(dlg.colorSpaceComboBox->currentText(), QStringLiteral("Adobe RGB"));
    EXPECT_EQ(dlg.intentComboBox->currentText(), QStringLiteral("Absolute Colorimetric"));
    EXPECT_EQ(dlg.qualityComboBox->currentText(), QStringLiteral("Low"));
    EXPECT_EQ(dlg.startupComboBox->currentText(), QStringLiteral("Do Nothing"));

    // Turning the value back on the same dialog shows that loadSettings reads the store again
    // instead of repeating what the constructor found.
    store(QStringLiteral("showstartup"), true);
    dlg.loadSettings();
    EXPECT_EQ(dlg.startupComboBox->currentText(), QStringLiteral("Show Welcome"));
}

TEST_F(PreferencesTest, CancelThenLoadRestoresOnlyWhatIsStored)
{
    CSettingsDlg dlg;
    // Both lists are changed before exec, so these are the choices the dialog opens with and
    // Cancel has nothing to undo. What differs afterwards comes from loadSettings.
    dlg.colorSpaceComboBox->setCurrentIndex(2);
    dlg.qualityComboBox->setCurrentIndex(0);
    // The answer has to be arranged before exec, which returns only once the dialog has been
    // closed.
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("cancelButton"));
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_TRUE(answerer.buttonFound());
    dlg.loadSettings(); // what the main window does after Cancel
    // Nothing is stored for either list, yet they end differently: a missing quality key selects
    // "High", while a missing colour key leaves its list as it stands.
    EXPECT_EQ(dlg.qualityComboBox->currentText(), QStringLiteral("High"));
    EXPECT_EQ(dlg.colorSpaceComboBox->currentText(), QStringLiteral("ProPhoto"))
        << "set before the dialog opened, and nothing stored to go back to";
}

// What a user changes between opening the dialog and cancelling it, on a
// first start (nothing stored) and over stored values: every list must show
// again what it showed when the dialog opened, so that a later OK, pressed
// for another list, cannot store the cancelled choice.
struct OpenedChoiceCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits only.
    const char* name;
    // The list's object name, by which the test finds it with findChild.
    const char* list;
    // Must differ from the index the list opens with in this case, or the test stops before it
    // opens the dialog. The startup list opens at 0 on a first start and at 1 over the stored
    // values, so its two cases change it to 1 and to 0.
    int changedTo;
    bool stored; // the four keys hold choices other than the first start's
    bool escape; // Escape in place of the Cancel button
};

// GoogleTest finds this overload by the argument's type and uses it in its messages. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const OpenedChoiceCase& c, std::ostream* os) { *os << c.name; }

class PreferencesCancelTest : public PreferencesTest, public ::testing::WithParamInterface<OpenedChoiceCase>
{
};

TEST_P(PreferencesCancelTest, ShowsAgainWhatTheDialogOpenedWith)
{
    const OpenedChoiceCase& c = GetParam();
    if (c.stored) {
        // These select the indexes 1, 2, 1 and 1 for colour, intent, quality and startup, where a
        // first start has 0, 0, 2 and 0. A Cancel that went back to the defaults would therefore
        // be caught in each of the four.
        store(QStringLiteral("colorspce"), 1);
        store(QStringLiteral("intent"), 2);
        store(QStringLiteral("quality"), 1);
        store(QStringLiteral("showstartup"), false);
    }
    CSettingsDlg dlg;
    const QList<QComboBox*> lists = dlg.findChildren<QComboBox*>();
    // The four stored lists and the precision. A list added to the dialog fails here, a reminder
    // to give it cases of its own.
    ASSERT_EQ(lists.size(), 5);
    // Keyed by object name, so the names of the lists must be distinct, or one entry would
    // overwrite another.
    QMap<QString, int> opened;
    for (const QComboBox* list : lists)
        opened[list->objectName()] = list->currentIndex();
    auto* changed = dlg.findChild<QComboBox*>(QLatin1String(c.list));
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(opened[changed->objectName()], c.changedTo);

    ModalDialogAnswerer answerer;
    // The change has to happen inside exec, after the dialog has noted its opening state. Made
    // before exec, it would itself be the state that Cancel goes back to.
    answerer.beforeAnswer([&](QWidget*) { changed->setCurrentIndex(c.changedTo); });
    if (c.escape)
        answerer.pressEscape();
    else
        answerer.clickButton(QStringLiteral("cancelButton"));
    EXPECT_EQ(dlg.exec(), 0);
    ASSERT_TRUE(answerer.answered());
    // Precision is no stored choice: it takes effect as it is picked, and
    // Cancel leaves it.
    if (changed == dlg.cbSetPrecisionMode)
        opened[changed->objectName()] = c.changedTo;
    // All the lists are compared, not only the changed one, so a Cancel that disturbs a neighbour
    // fails too.
    for (const QComboBox* list : lists)
        EXPECT_EQ(list->currentIndex(), opened[list->objectName()]) << list->objectName().toStdString();

    // Loading must agree with what Cancel has just shown. On a first start the quality opened at
    // 2, which is also what a missing key gives.
    dlg.loadSettings(); // what the main window does after Cancel
    for (const QComboBox* list : lists)
        EXPECT_EQ(list->currentIndex(), opened[list->objectName()])
            << list->objectName().toStdString() << " after loadSettings";
}

// Each of the five lists is cancelled once on an empty store and once over stored values, and two
// further cases leave by Escape. Quality can change to 0 in both states because it opens at 2 and
// at 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, PreferencesCancelTest,
    ::testing::Values(OpenedChoiceCase{"FirstStartQuality", "qualityComboBox", 0, false, false},
                      OpenedChoiceCase{"FirstStartPrecision", "cbSetPrecisionMode", 1, false, false},
                      OpenedChoiceCase{"FirstStartProfile", "colorSpaceComboBox", 2, false, false},
                      OpenedChoiceCase{"FirstStartIntent", "intentComboBox", 3, false, false},
                      OpenedChoiceCase{"FirstStartStartup", "startupComboBox", 1, false, false},
                      OpenedChoiceCase{"FirstStartIntentEscape", "intentComboBox", 1, false, true},
                      OpenedChoiceCase{"StoredQuality", "qualityComboBox", 0, true, false},
                      OpenedChoiceCase{"StoredPrecision", "cbSetPrecisionMode", 1, true, false},
                      OpenedChoiceCase{"StoredProfile", "colorSpaceComboBox", 2, true, false},
                      OpenedChoiceCase{"StoredIntent", "intentComboBox", 3, true, false},
                      OpenedChoiceCase{"StoredStartup", "startupComboBox", 0, true, false},
                      OpenedChoiceCase{"StoredProfileEscape", "colorSpaceComboBox", 0, true, true}),
    [](const ::testing::TestParamInfo<OpenedChoiceCase>& info) { return info.param.name; });

TEST_F(PreferencesTest, CancelGoesBackToTheLatestOpeningNotTheFirst)
{
    CSettingsDlg dlg;
    ModalDialogAnswerer ok;
    // The intent goes from 0 to 2 and is accepted, then to 3 and is cancelled. It must return to
    // 2, "Saturation"; a dialog that noted its state only when it was built would return to 0,
    // "Perceptual".
    ok.beforeAnswer([&](QWidget*) { dlg.intentComboBox->setCurrentIndex(2); });
    ok.clickButton(QStringLiteral("okButton"));
    ASSERT_EQ(dlg.exec(), 1);
    ModalDialogAnswerer cancel;
    cancel.beforeAnswer([&](QWidget*) { dlg.intentComboBox->setCurrentIndex(3); });
    cancel.clickButton(QStringLiteral("cancelButton"));
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_EQ(dlg.intentComboBox->currentText(), QStringLiteral("Saturation"));
}

TEST_F(PreferencesTest, PrecisionLivesOnlyInTheList)
{
    {
        CSettingsDlg dlg;
        dlg.cbSetPrecisionMode->setCurrentIndex(1);
        EXPECT_FALSE(dlg.isFullSizePrecision()) << "saves use it at once";
        ModalDialogAnswerer answerer;
        answerer.pressEscape();
        EXPECT_EQ(dlg.exec(), 0);
        dlg.loadSettings();
        EXPECT_FALSE(dlg.isFullSizePrecision()) << "Cancel does not undo it";
        EXPECT_TRUE(storedKeys().isEmpty());
    }
    // The first dialog has been destroyed by now, so the store is the only way a choice could have
    // reached this one, as after a restart of the program.
    CSettingsDlg nextStart;
    EXPECT_TRUE(nextStart.isFullSizePrecision());
}

struct BadValueCase
{
    const char* name;
    const char* key;
    // A QVariant, so that one table can hold numbers as well as text.
    QVariant value;
    const char* list;
    // The text expected both after construction and after a further loadSettings.
    const char* shown;
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

class PreferencesBadValueTest : public PreferencesTest, public ::testing::WithParamInterface<BadValueCase>
{
};

TEST_P(PreferencesBadValueTest, KeepsTheListsDefaultAndOkNeverStoresMinusOne)
{
    const BadValueCase& c = GetParam();
    store(QLatin1String(c.key), c.value);
    CSettingsDlg dlg;
    auto* list = dlg.findChild<QComboBox*>(QLatin1String(c.list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), QLatin1String(c.shown));
    // The constructor met the bad value with a list still at its default. This second load meets
    // it in a finished dialog and must not move the list either.
    dlg.loadSettings();
    EXPECT_EQ(list->currentText(), QLatin1String(c.shown));
    // A combo box given an index outside its items drops its selection and reports -1, so this
    // catches a stored value passed on without a range check.
    for (const QComboBox* each : dlg.findChildren<QComboBox*>())
        EXPECT_GE(each->currentIndex(), 0) << each->objectName().toStdString();
}

// Most numbers sit just outside a list: quality has the indexes 0 to 2, so 3 and -1 are the
// nearest bad ones. 2147483647 is the largest 32-bit int, where adding one would overflow. The
// text "best" converts to 0, a valid index, so only a check of the conversion itself keeps "High"
// from becoming "Low". "maybe" counts as true, since QVariant takes only an empty text, "0" and
// "false" as false.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, PreferencesBadValueTest,
    ::testing::Values(BadValueCase{"QualityPastTheEnd", "quality", 3, "qualityComboBox", "High"},
                      BadValueCase{"QualityNegative", "quality", -1, "qualityComboBox", "High"},
                      BadValueCase{"QualityText", "quality", QStringLiteral("best"), "qualityComboBox", "High"},
                      BadValueCase{"ProfilePastTheEnd", "colorspce", 3, "colorSpaceComboBox", "sRGB"},
                      BadValueCase{"ProfileNegative", "colorspce", -1, "colorSpaceComboBox", "sRGB"},
                      BadValueCase{"IntentPastTheEnd", "intent", 4, "intentComboBox", "Perceptual"},
                      BadValueCase{"IntentHuge", "intent", 2147483647, "intentComboBox", "Perceptual"},
                      BadValueCase{"StartupText", "showstartup", QStringLiteral("maybe"), "startupComboBox",
                                   "Show Welcome"}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

TEST_F(PreferencesTest, ABadValueLeavesTheUsersChoiceAlone)
{
    CSettingsDlg dlg;
    dlg.intentComboBox->setCurrentIndex(2);
    // 9 lies beyond the four intents. The list has to stay at the user's 2 and not fall back to
    // the default 0, so a bad value means "leave the list", not "reset it".
    store(QStringLiteral("intent"), 9);
    dlg.loadSettings();
    EXPECT_EQ(dlg.intentComboBox->currentIndex(), 2);
}

TEST_F(PreferencesTest, EnterAccepts)
{
    CSettingsDlg dlg;
    // QDialog answers Return by clicking its default button, which is how the key press below
    // comes to accept.
    EXPECT_TRUE(dlg.okButton->isDefault());
    bool pressed = false;
    // Set before exec, because the code after exec waits for the dialog to close; the timer fires
    // inside the dialog's own event loop.
    QTimer::singleShot(20, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Keys normally go to the widget with the focus, but a test run may have none, and then
        // the dialog gets the key itself. A key press that a child ignores is passed up to its
        // parent.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        pressed = true;
        if (modal->isVisible()) // not accepted: do not hang
            modal->close();
    });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_TRUE(pressed);
}

TEST_F(PreferencesTest, OkAcceptsAndEscapeRejects)
{
    CSettingsDlg dlg;
    ModalDialogAnswerer ok;
    ok.clickButton(QStringLiteral("okButton"));
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_TRUE(ok.buttonFound());
    ModalDialogAnswerer escape;
    escape.pressEscape();
    EXPECT_EQ(dlg.exec(), 0);
}

TEST_F(PreferencesTest, WindowIsCutToTheBackgroundsVisiblePixels)
{
    CSettingsDlg dlg;
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    // Window and picture have the same size, so a point in the mask and a pixel in the picture
    // share their coordinates.
    EXPECT_EQ(dlg.size(), QSize(349, 327));
    const QImage picture =
        QImage(QStringLiteral(":/res/brivane/Images/ToolBar/setting_background.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(349, 327));
    const QRegion mask = dlg.mask();
    // An empty region is what mask() returns when no mask was set at all.
    ASSERT_FALSE(mask.isEmpty());
    // Every seventh pixel each way gives 47 rows of 50 points, enough to follow the outline
    // without testing each pixel. Any alpha above 0 counts as visible, so half-transparent edges
    // belong to the window.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_EQ(mask.contains(QPoint(x, y)), qAlpha(picture.pixel(x, y)) != 0) << x << "," << y;
}

TEST_F(PreferencesTest, DragMovesItUntilAListOrAButtonIsPressed)
{
    for (const char* name : {"okButton", "cancelButton", "qualityComboBox", "cbSetPrecisionMode",
                             "colorSpaceComboBox", "intentComboBox", "startupComboBox"}) {
        // A new dialog for each name, so that no drag state is left over from the one before.
        CSettingsDlg dlg;
        dlg.move(100, 100);
        dlg.show();
        QApplication::processEvents();
        // Read back after the events have run, since the window need not stand exactly where
        // move() asked. All later positions are counted from here.
        const QPoint origin = dlg.pos();
        leftPressAndMove(&dlg, {10, 10}, origin + QPoint(30, 40));
        // The window was gripped at (10, 10) and the cursor went to origin + (30, 40), so its
        // corner follows to origin + (20, 30).
        const QPoint dragged = origin + QPoint(20, 30);
        ASSERT_EQ(dlg.pos(), dragged) << name;

        auto* target = dlg.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(target, nullptr) << name;
        const QPoint p = target->rect().center();
        sendMouse(target, QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton);
        // A press opens the list's popup, which would otherwise still be open during the move that
        // follows.
        if (auto* list = qobject_cast<QComboBox*>(target))
            list->hidePopup();
        // The left button is still reported as held. Had the press on the child not ended the
        // drag, the grip at (10, 10) would carry the window on to dragged + (90, 90).
        sendMouse(&dlg, QEvent::MouseMove, {10, 10}, dragged + QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dlg.pos(), dragged) << name;
    }
}

} // namespace
