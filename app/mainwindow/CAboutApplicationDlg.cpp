/*
 * Fills the form, removes the window frame and builds the version text from the three
 * ProgramVersion numbers.
 */
#include "CAboutApplicationDlg.h"

#include "ProgramVersion.h"

CAboutApplicationDlg::CAboutApplicationDlg(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    version->setText(
        tr("v%1.%2.%3").arg(ProgramVersion::kMajor).arg(ProgramVersion::kMinor).arg(ProgramVersion::kPatch));
}
