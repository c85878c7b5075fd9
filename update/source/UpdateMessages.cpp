/*
 * Chooses the words of the result box for the codes that need an instruction, and fills in the
 * paths the user has to act on. Each text is looked up whole in the "Update" context of the loaded
 * catalogue, so changing a word of the English here also needs the catalogue's entry changed, or
 * the English is shown untranslated.
 */
#include "UpdateMessages.h"

#include <QCoreApplication>
#include <QDir>

#include "PatchJournal.h"
#include "ResultCode.h"

namespace Updater {

QString resultMessage(int resultCode, const QString& programFolder)
{
    const QString journal = QDir::toNativeSeparators(QDir(programFolder).filePath(QString::fromLatin1(kJournalName)));
    switch (resultCode) {
    case Result::JournalUnreadable:
        return QCoreApplication::translate(
                   "Update",
                   "The last update was interrupted, and the journal it left cannot be read: the program's files "
                   "may be partly of one version and partly of another. Nothing has been changed. Please install "
                   "HDR Brivane again. The journal is kept for inspection as %1; delete it once the program is "
                   "installed again.")
            .arg(journal);
    // The two-argument form of arg fills %1 and %2 in one pass, so a folder whose name contains
    // "%2" is not itself filled with the journal's path.
    case Result::JournalUntrusted:
        // A file system that fakes owners or modes makes a genuine journal
        // look like this: deleting it could leave a half-updated program,
        // so the box asks for what is safe either way.
        return QCoreApplication::translate(
                   "Update",
                   "An update journal was found that cannot be trusted (another user's, writable by others, or "
                   "naming files outside the program folder). It was not followed and nothing has been changed, "
                   "but the program's files may be partly of one version and partly of another. Please install "
                   "HDR Brivane again in %1, then delete %2.")
            .arg(QDir::toNativeSeparators(QDir(programFolder).absolutePath()), journal);
    case Result::DownloadFolderOutside:
        return QCoreApplication::translate(
                   "Update",
                   "The download folder %1 is a link that leads out of the program folder, so the update did not "
                   "use it: nothing has been downloaded or changed. Please remove the link (only the link, not "
                   "what it leads to) and start the update again.")
            .arg(QDir::toNativeSeparators(QDir(programFolder).filePath(QStringLiteral("download"))));
    // The empty string is the sign by which runUpdate shows a picture instead, so a new code
    // without a text here still gets a result box.
    default:
        return QString();
    }
}

} // namespace Updater
