/*
 * Reads the last used place from the settings and falls back to the documents folder when the key
 * is absent.
 */
#include "OpenStartFolders.h"

#include "ProgramSettingsGroup.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace {

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString openFileStartFolder(const QSettings& settings)
{
    const QString key = programSettingsKey("lastopenpath");
    // The setting holds a file's path, so path() drops the name: "/a/b.jpg" gives "/a".
    return settings.contains(key) ? QFileInfo(settings.value(key).toString()).path() : documentsFolder();
}

QString openFolderStartFolder(const QSettings& settings)
{
    const QString key = programSettingsKey("lastopendir");
    return settings.contains(key) ? settings.value(key).toString() : documentsFolder();
}
