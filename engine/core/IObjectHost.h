#pragma once

// What scene objects and factories need of their engine instance: its object
// registry, a warning on its log, and a script line run by its console. The
// engine root (CBase) implements it; getObjectHost below is the one place the
// object model turns the CBase* it is given into this interface, so that its
// constructors keep taking the engine root as every caller passes it.
//
// Lives as long as the engine instance; objects and factories never delete
// it. Used by the one thread that uses its engine instance.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CBase;
class CObjectManager;
class IObjectRegistry;

class VESK_EXPORT IObjectHost {
public:
    // Null until the instance has an object manager.
    virtual IObjectRegistry* getObjectRegistry() const = 0;
    // The same manager as its concrete class, for the layers above the object
    // model that read it through CBaseObject::getObjectManager.
    virtual CObjectManager* getObjectManager() const = 0;
    // A warning on the instance's log (Qt's warning channel without one).
    virtual void logWarning(const QString& text) const = 0;
    // Runs one console line; nothing without a console.
    virtual void runScript(const QString& line) = 0;

protected:
    // Never deleted through this interface.
    virtual ~IObjectHost();
};

// The host interface of an engine root; null for null. Defined beside CBase,
// which derives from IObjectHost.
VESK_EXPORT IObjectHost* getObjectHost(CBase* base);

} // namespace Vesk
