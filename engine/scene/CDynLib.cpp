#include "scene/CDynLib.h"

#include "scene/CBase.h"
#include "scene/CLog.h"

#include "DynamicLibrary.h"
#include "ModuleDirectory.h"

namespace Vesk {

namespace {

// Any object of the engine library tells where the library lives.
const int kEngineAnchor = 0;

void logTo(CBase* base, const QString& text)
{
    if (base && base->getLog())
        base->getLog()->logMessage(text, LML_ROUTINE, 0, QString());
}

} // namespace

CDynLib::CDynLib(const QString& name, CBase* base) : CVeskElement(base), m_name(name)
{
}

// The module stays loaded: code of it may still be referenced (factories,
// function pointers), and other wrappers may share it.
CDynLib::~CDynLib() = default;

QString CDynLib::libraryDirectory()
{
    return Platform::moduleDirectory(&kEngineAnchor);
}

void CDynLib::load()
{
    if (m_handle)
        return;
    logTo(getBase(), QStringLiteral("Loading library ") + m_name);

    // Libraries come from the engine's own folder only: never from the
    // current directory or a search path, and never from a name that points
    // somewhere else.
    if (!Platform::isPlainLibraryName(m_name)) {
        m_error = QStringLiteral("refused: a library is named without a folder, and only the engine's folder is searched");
    } else {
        const QString directory = libraryDirectory();
        if (directory.isEmpty()) {
            m_error = QStringLiteral("the engine's folder is unknown");
        } else {
            const QString path = directory + QLatin1Char('/') + Platform::sharedLibraryFileName(m_name);
            m_handle = Platform::openLibrary(path, &m_error);
        }
    }
    if (!m_handle) {
        logTo(getBase(), QStringLiteral("Could not load dynamic library ") + m_name
                             + QStringLiteral(".  System Error: ") + dynlibError());
    }
}

void CDynLib::unload()
{
}

void* CDynLib::getSymbol(const QString& symbol) const
{
    if (!m_handle)
        return nullptr;
    return Platform::librarySymbol(m_handle, symbol.toUtf8().constData());
}

QString CDynLib::dynlibError() const
{
    return m_error;
}

} // namespace Vesk
