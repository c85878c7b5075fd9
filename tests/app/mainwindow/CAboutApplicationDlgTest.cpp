// The about box: the version line from the program's one version, the form's
// texts fitting their places, and both ways of closing it.
#include "CAboutApplicationDlg.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"
#include "ProgramVersion.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Checks the about box by building the real dialog and reading the widgets of its form. Each test
// makes its own dialog, so nothing carries over between tests; what they share is the suite
// set-up, which registers the resources once before the first of them. The layout test shows the
// dialog and processes events before it measures, while the closing test arms an answerer first,
// because exec() blocks until something closes the dialog.
class AboutBoxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
};

TEST_F(AboutBoxTest, VersionLineReadsTheShortForm)
{
    CAboutApplicationDlg dlg;
    // The literal fixes the exact text and the last check ties it to the ProgramVersion constants,
    // so a new version number needs this literal changed too.
    EXPECT_EQ(dlg.version->text(), QStringLiteral("v3.0.2"));
    EXPECT_NE(dlg.version->text(), QStringLiteral("Version 3.0.2"));
    EXPECT_EQ(dlg.version->text(), QStringLiteral("v%1.%2.%3")
                                       .arg(ProgramVersion::kMajor)
                                       .arg(ProgramVersion::kMinor)
                                       .arg(ProgramVersion::kPatch));
}

TEST_F(AboutBoxTest, FormPlacesItsTextsWhereTheyFit)
{
    CAboutApplicationDlg dlg;
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.size(), QSize(320, 280));
    EXPECT_EQ(dlg.label->text(), QStringLiteral("HDR Brivane"));
    EXPECT_EQ(dlg.label_3->text(), QStringLiteral("Copyright (C) the HDR Brivane authors"));
    EXPECT_NEAR(dlg.label_3->geometry().center().x(), dlg.rect().center().x(), 1) << "the legal line is centred";
    EXPECT_EQ(dlg.pushButton->geometry(), QRect(127, 250, 67, 23));
    EXPECT_TRUE(dlg.pushButton->text().isEmpty());
    for (QLabel* label : {dlg.label, dlg.version, dlg.label_3}) {
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(textWidth, label->width()) << label->objectName().toStdString() << " is cut";
        // A label can be wide enough for its text and still hang over the dialog's edge, so the
        // text is also measured against the part of the label inside it.
        const int visibleWidth = label->geometry().intersected(dlg.rect()).width();
        EXPECT_LE(textWidth, visibleWidth) << label->objectName().toStdString() << " runs off the dialog";
    }
}

TEST_F(AboutBoxTest, OkAndEscapeBothReturnZero)
{
    for (const char* button : {"pushButton", ""}) {
        CAboutApplicationDlg dlg;
        ModalDialogAnswerer answerer;
        if (*button)
            answerer.clickButton(QLatin1String(button));
        else
            answerer.pressEscape();
        // OK gives 0 just as Escape does, so a caller cannot tell the two apart by the result.
        EXPECT_EQ(dlg.exec(), 0) << button;
        EXPECT_EQ(answerer.buttonFound(), *button != 0);
        EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CAboutApplicationDlg"));
    }
}

} // namespace
