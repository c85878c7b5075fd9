#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every file and folder dialog of the main window, the merge source picker and
// the start-up screen goes through the one installed object of this class.
// The base class is the real form: each operation calls the QFileDialog
// function of the same purpose with exactly the arguments it is given. Tests
// install a scripted subclass (tests/support/ScriptedFileDialogs.h) so that no
// test ever drives a real file dialog. GUI thread only.
class CFileDialogs
{
public:
    CFileDialogs() = default;
    virtual ~CFileDialogs();
    CFileDialogs(const CFileDialogs&) = delete;
    CFileDialogs& operator=(const CFileDialogs&) = delete;

    // QFileDialog::getOpenFileName: one existing file, or empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    // QFileDialog::getOpenFileNames: the chosen files in the dialog's order,
    // or an empty list when cancelled.
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter);
    // QFileDialog::getExistingDirectory showing folders only and not resolving
    // symbolic links: the chosen folder, or empty when cancelled.
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    // QFileDialog::getSaveFileName with default options (the platform dialog
    // asks before replacing a file): the chosen path, or empty when cancelled.
    // *selectedFilter receives the filter selected when the dialog closed,
    // also when it was cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter, QString* selectedFilter);

    // The installed object; the real form unless a test installed another.
    static CFileDialogs& instance();
    // Installs dialogs (not owned; the caller keeps it alive while installed);
    // nullptr brings the real form back.
    static void install(CFileDialogs* dialogs);
};
