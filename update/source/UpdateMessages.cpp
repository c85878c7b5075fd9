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
    case Result::JournalUntrusted:
        return QCoreApplication::translate(
                   "Update",
                   "An update journal was found that this program's updates did not write: it belongs to another "
                   "user, others may change it, or it names files outside the program folder. It was not followed "
                   "and nothing has been changed. Please look at %1, delete it, and start the update again.")
            .arg(journal);
    case Result::DownloadFolderOutside:
        return QCoreApplication::translate(
                   "Update",
                   "The download folder %1 is a link that leads out of the program folder, so the update did not "
                   "use it: nothing has been downloaded or changed. Please remove the link (only the link, not "
                   "what it leads to) and start the update again.")
            .arg(QDir::toNativeSeparators(QDir(programFolder).filePath(QStringLiteral("download"))));
    default:
        return QString();
    }
}

} // namespace Updater
