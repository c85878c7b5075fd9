#pragma once

// The libraries an engine instance has asked for, one wrapper per name
// (case-sensitive) for the life of the instance. Owns the wrappers.
// Used by the thread that uses its instance.

#include "core/CVeskElement.h"
#include "core/VeskExport.h"

#include <QMap>
#include <QString>

namespace Vesk {

class CBase;
class CDynLib;

class VESK_EXPORT CDynLibManager : public CVeskElement {
public:
    explicit CDynLibManager(CBase* base);
    CDynLibManager(const CDynLibManager&) = delete;
    CDynLibManager& operator=(const CDynLibManager&) = delete;
    virtual ~CDynLibManager();

    // The wrapper recorded under `name`, or a new one that is loaded and
    // recorded. Never null: a library that failed to load is recorded too
    // (and not retried); callers check the addresses getSymbol gives them.
    CDynLib* load(const QString& name);

    // Forgets and deletes the wrapper (the module stays loaded).
    void unload(CDynLib* library);

    // Forgets the wrapper without deleting it; the caller deletes it.
    void remove(CDynLib* library);

    const QMap<QString, CDynLib*>& getLibraries() const { return m_libraries; }

private:
    QMap<QString, CDynLib*> m_libraries;
};

} // namespace Vesk
