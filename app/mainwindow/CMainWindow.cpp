#include "CMainWindow.h"

#include "ProgramVersion.h"

#include <QApplication>

CMainWindow::CMainWindow(Vesk::CBase* base, const QString& /*text*/, QWidget* parent)
    : QMainWindow(parent)
    , Vesk::CVeskElement(base)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("HDR Brivane") + tr(" v%1.%2.%3").arg(ProgramVersion::kMajor).arg(ProgramVersion::kMinor).arg(ProgramVersion::kPatch));
    resize(1100, 764);
    setMinimumSize(1100, 600);
}

CMainWindow::~CMainWindow() = default;

void CMainWindow::setApplication(QApplication* application)
{
    m_pApplication = application;
}
