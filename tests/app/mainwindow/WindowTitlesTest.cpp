// Every window of the program says in its title what it is: the task bar and
// the window list show frameless dialogs by their titles, and an empty title
// shows the settings' application name instead.
#include "CAboutApplicationDlg.h"
#include "CAlignmentDlg.h"
#include "CBatch.h"
#include "CBatchSettingParams.h"
#include "CCutDlg.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CMergeHDRWidget.h"
#include "CSettingsDlg.h"
#include "CShareView.h"
#include "CUpdateDlg.h"
#include "MainWindowFixture.h"

#include <QCoreApplication>

#include <functional>

namespace {

// Each row of the table pairs a way to get one window's title with the text expected there, and
// the parameterised test runs once per row. The test makes a main window first and hands it to the
// row's function, which reads the title from that window, from a dialog it owns, or from one built
// for the moment.
struct TitleCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    std::function<QString(CMainWindow&)> titleOf;
    const char* title;
};

// Fits dialogs whose constructor takes just the main window; CBatch and CShareView need more
// arguments and are built in their own rows. The dialog is destroyed on return, so the title goes
// back by value.
template <typename Dialog>
QString titleOfNew(CMainWindow* parent)
{
    Dialog dialog(parent);
    return dialog.windowTitle();
}

// The title depends on the message id, so it is read after setMessageId: 1 gives "Message", 9
// gives "Question".
QString messageTitle(CMainWindow& w, int id)
{
    CInformationDlg box(&w);
    box.setMessageId(id);
    return box.windowTitle();
}

// windowTitle() returns the raw text, so Qt's [*] modified marker is part of the expected main
// window title.
const TitleCase kTitles[] = {
    {"MainWindow", [](CMainWindow& w) { return w.windowTitle(); }, "HDR Brivane v3.0.2[*]"},
    {"Message", [](CMainWindow& w) { return messageTitle(w, 1); }, "Message"},
    {"MessageOutsideTheTable", [](CMainWindow& w) { return messageTitle(w, 0); }, "Message"},
    {"Question", [](CMainWindow& w) { return messageTitle(w, 9); }, "Question"},
    {"SaveChanges", [](CMainWindow& w) { return titleOfNew<CIsSave>(&w); }, "Save Changes"},
    {"About", [](CMainWindow& w) { return titleOfNew<CAboutApplicationDlg>(&w); }, "About HDR Brivane"},
    {"Preferences", [](CMainWindow& w) { return titleOfNew<CSettingsDlg>(&w); }, "Preferences"},
    {"MergePicker", [](CMainWindow& w) { return w.mergePicker()->windowTitle(); }, "Create HDR"},
    {"MergeOptions", [](CMainWindow& w) { return w.alignmentDialog()->windowTitle(); }, "Merge"},
    {"Crop", [](CMainWindow& w) { return titleOfNew<CCutDlg>(&w); }, "Crop"},
    {"UpdateNotice", [](CMainWindow& w) { return titleOfNew<CUpdateDlg>(&w); }, "Software Update"},
    {"Batch", [](CMainWindow& w) { return CBatch(&w, &w).windowTitle(); }, "Batch"},
    {"BatchSettings", [](CMainWindow& w) { return titleOfNew<CBatchSettingParams>(&w); }, "Batch Settings"},
    {"Share", [](CMainWindow& w) { return CShareView(&w, w.shareSaver(), gVxClient).windowTitle(); }, "Share"},
};

class WindowTitleTest : public MainWindowTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(WindowTitleTest, SaysWhatTheWindowIs)
{
    const TitleCase& c = GetParam();
    CMainWindow& w = makeWindow();
    const QString title = c.titleOf(w);
    EXPECT_EQ(title, QLatin1String(c.title));
    // Checks the table as well: a row that expected "Dialog" would pass the comparison above but
    // fail here.
    for (const QString& meaningless : {QString(), QStringLiteral("Dialog"), QStringLiteral("Information"),
                                       QStringLiteral("Form"), QCoreApplication::applicationName(),
                                       QStringLiteral("vovevizavi")})
        EXPECT_NE(title, meaningless);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowTitleTest, ::testing::ValuesIn(kTitles),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

} // namespace
