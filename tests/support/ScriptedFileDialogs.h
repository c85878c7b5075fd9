#pragma once

// File dialogs for window tests: each operation answers from a queue the test
// fills (an empty queue answers "cancelled") and records what it was asked,
// so no test ever drives a real file dialog. Installed for its lifetime.
#include "CFileDialogs.h"

#include <QString>
#include <QStringList>
#include <QVector>

class ScriptedFileDialogs : public CFileDialogs
{
public:
    // One recorded request.
    struct Call
    {
        QString kind; // "openFile", "openFiles", "folder", "save"
        QString caption;
        QString dir; // start folder, or the proposed name of a save
        QString filter;
    };

    ScriptedFileDialogs() { CFileDialogs::install(this); }
    ~ScriptedFileDialogs() override { CFileDialogs::install(nullptr); }

    QString openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override
    {
        calls.append({QStringLiteral("openFile"), caption, dir, filter});
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    QStringList openFileNames(QWidget*, const QString& caption, const QString& dir, const QString& filter) override
    {
        calls.append({QStringLiteral("openFiles"), caption, dir, filter});
        return fileLists.isEmpty() ? QStringList() : fileLists.takeFirst();
    }

    QString existingDirectory(QWidget*, const QString& caption, const QString& dir) override
    {
        calls.append({QStringLiteral("folder"), caption, dir, QString()});
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }

    QString saveFileName(QWidget*, const QString& caption, const QString& proposed, const QString& filter,
                         QString* selectedFilter) override
    {
        calls.append({QStringLiteral("save"), caption, proposed, filter});
        if (selectedFilter)
            *selectedFilter = saveFilters.isEmpty() ? QString() : saveFilters.takeFirst();
        return saves.isEmpty() ? QString() : saves.takeFirst();
    }

    // Answers, taken in order; an empty string (or list) is a cancel.
    QStringList files;
    QVector<QStringList> fileLists;
    QStringList folders;
    QStringList saves;
    QStringList saveFilters; // the filter selected when each save dialog closes
    QVector<Call> calls;
};
