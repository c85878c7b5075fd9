#pragma once

// One shared library loaded at run time: an outside library whose functions a
// node calls, or an engine plug-in. Libraries are looked up only in the
// folder that holds the engine library itself; a name such as "Quillet" or
// "Quillet.dll" means the file "libQuillet.so" there, and a name that holds a
// path (a separator or "..") is refused. A loaded module stays in the process
// for its whole life: unloading only forgets the wrapper.
// Used by the thread that uses its instance.

#include "core/CVeskElement.h"
#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CBase;

class VESK_EXPORT CDynLib : public CVeskElement {
public:
    CDynLib(const QString& name, CBase* base);
    CDynLib(const CDynLib&) = delete;
    CDynLib& operator=(const CDynLib&) = delete;
    virtual ~CDynLib();

    // Failures are reported in the log; the wrapper then has no module and
    // every getSymbol answers null.
    void load();
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }
    // The loaded module (null when not loaded); wrappers of one file share it.
    void* getHandle() const { return m_handle; }

    void* getSymbol(const QString& symbol) const;
    const QString& getName() const { return m_name; }

    // The folder libraries are loaded from (absolute; empty when unknown).
    static QString libraryDirectory();

protected:
    // The text of the last failure of load.
    QString dynlibError() const;

private:
    QString m_name;
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace Vesk
