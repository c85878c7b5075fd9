/*
 * Hands each dialog request to the matching static QFileDialog function. Callers go through
 * instance(), so one install() call redirects all four operations at once.
 */
#include "CFileDialogs.h"

#include <QFileDialog>

namespace {

// Null selects the real form. The object is not owned, so it must be uninstalled before it is
// destroyed.
CFileDialogs* s_installed = nullptr;

} // namespace

CFileDialogs::~CFileDialogs() = default;

QString CFileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList CFileDialogs::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString CFileDialogs::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString CFileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                   const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, selectedFilter);
}

CFileDialogs& CFileDialogs::instance()
{
    // Created on the first call, even while another object is installed, and kept until the
    // program ends.
    static CFileDialogs real;
    return s_installed ? *s_installed : real;
}

void CFileDialogs::install(CFileDialogs* dialogs)
{
    s_installed = dialogs;
}
