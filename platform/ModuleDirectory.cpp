/*
 * Asks the dynamic loader which module an address lies in and turns that module's path into a
 * folder.
 */
#include "ModuleDirectory.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace Platform {

QString moduleDirectory(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    const QString dir = file.canonicalPath();
    // canonicalPath() is empty for a file that no longer exists.
    return dir.isEmpty() ? file.absolutePath() : dir;
}

} // namespace Platform
