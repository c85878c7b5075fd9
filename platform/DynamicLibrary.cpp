/*
 * Wraps the dynamic loader and shapes the names it is given. The two name functions work on text
 * alone and look at no file; openLibrary yields the handle that librarySymbol takes.
 */
#include "DynamicLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace Platform {

bool isPlainLibraryName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString sharedLibraryFileName(const QString& name)
{
    if (name.endsWith(QLatin1String(".so")))
        return name;
    // The suffix test is case-sensitive on purpose: "Tone.DLL" is a name of its own.
    QString stem = name;
    // Exactly ".dll" is cut, so "Tone.DLL" keeps its ending and becomes "libTone.DLL.so".
    if (stem.endsWith(QLatin1String(".dll")))
        stem.chop(4);
    return QLatin1String("lib") + stem + QLatin1String(".so");
}

void* openLibrary(const QString& path, QString* error)
{
    // Drops an error left by an earlier call, so the text read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* text = dlerror();
        *error = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown loader error");
    }
    return handle;
}

void* librarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

} // namespace Platform
