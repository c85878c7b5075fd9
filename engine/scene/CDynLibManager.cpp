/*
 * Hands out one wrapper per library name, creating and loading it at the first request, and
 * deletes the wrappers still recorded when the manager goes away.
 */
#include "scene/CDynLibManager.h"

#include "scene/CDynLib.h"

namespace Vesk {

CDynLibManager::CDynLibManager(CBase* base) : CVeskElement(base)
{
}

CDynLibManager::~CDynLibManager()
{
    qDeleteAll(m_libraries);
    m_libraries.clear();
}

CDynLib* CDynLibManager::load(const QString& name)
{
    const auto it = m_libraries.constFind(name);
    if (it != m_libraries.cend())
        return it.value();
    CDynLib* library = new CDynLib(name, getBase());
    library->load();
    m_libraries.insert(name, library);
    return library;
}

void CDynLibManager::remove(CDynLib* library)
{
    if (!library)
        return;
    // A different wrapper recorded under the same name stays: only the exact pointer is forgotten.
    const auto it = m_libraries.find(library->getName());
    if (it != m_libraries.end() && it.value() == library)
        m_libraries.erase(it);
}

void CDynLibManager::unload(CDynLib* library)
{
    if (!library)
        return;
    remove(library);
    delete library;
}

} // namespace Vesk
