#include "InstanceGuard.h"

#include "ModuleDirectory.h"
#include "RegularFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>
#include <mutex>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The held guard; touched by start-up, the update-check thread's destructor
// and the updater launcher, so guarded by guardMutex().
std::unique_ptr<QLockFile>& heldGuard()
{
    static std::unique_ptr<QLockFile> guard;
    return guard;
}

std::mutex& guardMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool replaceUpdater(const QString& folder)
{
    const QByteArray waiting = QFile::encodeName(folder + QStringLiteral("/Update.tmp"));
    const QByteArray updater = QFile::encodeName(folder + QStringLiteral("/Update"));
    // Opened without following a link: only a regular file that is really
    // there moves, never what a link named "Update.tmp" points at; a pipe of
    // that name is not waited on.
    const Platform::Descriptor fd = Platform::openRegularFile(waiting.constData(), nullptr, false);
    if (!fd.valid())
        return false;
    struct stat info {};
    const bool executable = ::fstat(fd.get(), &info) == 0
        && ::fchmod(fd.get(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR | S_IRGRP | S_IXGRP | S_IROTH
                        | S_IXOTH) == 0;
    // rename() replaces "Update" in one step: there is never a moment without one.
    return executable && ::rename(waiting.constData(), updater.constData()) == 0;
}

int prepareInstance(const QString& programFolder, const QString& lockFolder)
{
    replaceUpdater(programFolder);

    std::lock_guard<std::mutex> lock(guardMutex());
    std::unique_ptr<QLockFile>& guard = heldGuard();
    if (guard)
        return 0; // this process holds it already
    if (lockFolder.isEmpty() || !QDir().mkpath(lockFolder))
        return 0;
    auto file = std::make_unique<QLockFile>(lockFolder + QLatin1Char('/') + QLatin1String(kInstanceLockName));
    // Held for the whole run: never stale by age, only when its process is gone.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        guard = std::move(file);
        return 0;
    }
    // Held by a live process: another instance runs. Any other failure (no
    // permission, full disk) leaves the program without a guard.
    return file->error() == QLockFile::LockFailedError ? 3 : 0;
}

int prepareInstance()
{
    // The running program's folder (where "Update" lies), as the update
    // check finds it: the folder of the file this code is linked into.
    static const int anchor = 0;
    return prepareInstance(Platform::moduleDirectory(&anchor), runtimeFolder());
}

void closeInstanceGuard()
{
    std::lock_guard<std::mutex> lock(guardMutex());
    std::unique_ptr<QLockFile>& guard = heldGuard();
    if (guard) {
        guard->unlock();
        guard.reset();
    }
}

bool holdsInstanceGuard()
{
    std::lock_guard<std::mutex> lock(guardMutex());
    return heldGuard() != nullptr;
}
