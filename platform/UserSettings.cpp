#include "UserSettings.h"

#include "RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

namespace {

const QString kSuffix = QStringLiteral(".conf");

// The folder QSettings keeps the native format's files of `scope` in
// (QSettings::setPath may have moved it). Learnt from a settings object on
// names no file has: one on the program's own names would read its files
// at once.
QString storeFolder(QSettings::Scope scope)
{
    const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral("orvantic-store-folder"),
                          QStringLiteral("probe"));
    return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

// Every file a settings object on the program's names reads, the store
// first: the user's, then the organisation's and the system's fallbacks.
QStringList storeFiles()
{
    const QString organisation = QString::fromLatin1(UserSettings::organisation);
    const QString application = QString::fromLatin1(UserSettings::application);
    QStringList files;
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        const QString folder = storeFolder(scope) + QLatin1Char('/');
        files << folder + organisation + QLatin1Char('/') + application + kSuffix << folder + organisation + kSuffix;
    }
    return files;
}

// The first of `files` (the store first) that is there but is no regular
// file, with the reason; empty when none is. A folder at the store is
// refused, as nothing could be saved there; a folder at a fallback is not:
// QSettings fails to open it (its status then says AccessError) and reads
// and writes the other files all the same, whereas refusing it would keep
// the user's own store from every run. Pipes, devices and sockets are
// refused wherever they are.
QString refusedFile(const QStringList& files, QString* reason)
{
    for (int i = 0; i < files.size(); ++i) {
        *reason = Platform::notRegularFileReason(files.at(i));
        if (reason->isEmpty() || (i > 0 && QFileInfo(files.at(i)).isDir()))
            continue;
        return files.at(i);
    }
    reason->clear();
    return QString();
}

// Where the settings of a run that cannot use the store are kept: a folder
// of the process's own, gone when it ends.
QString runStorePath()
{
    static QTemporaryDir folder;
    return folder.isValid() ? folder.filePath(QStringLiteral("run") + kSuffix) : QString();
}

} // namespace

std::unique_ptr<QSettings> UserSettings::open()
{
    // QSettings opens its files the ordinary way, and opening a pipe waits
    // for a writer: the program would never show its window. A store that
    // is no regular file is neither read nor written; the run keeps its
    // settings to itself, and says so on standard error (once, until the
    // store is fine again).
    QString reason;
    const QString refused = refusedFile(storeFiles(), &reason);
    static std::mutex toldLock;
    static QString told; // guarded by toldLock: the refusal last told
    {
        const std::lock_guard<std::mutex> hold(toldLock);
        const QString refusal = refused.isEmpty() ? QString() : refused + QStringLiteral(": ") + reason;
        if (refusal != told && !refused.isEmpty())
            qWarning("The settings file %s is not used: %s. Settings are kept for this run only.",
                     qUtf8Printable(QDir::toNativeSeparators(refused)), qUtf8Printable(reason));
        told = refusal;
    }
    if (refused.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromLatin1(organisation), QString::fromLatin1(application));
    return std::make_unique<QSettings>(runStorePath(), QSettings::IniFormat);
}

QString UserSettings::filePath()
{
    return storeFiles().first();
}
