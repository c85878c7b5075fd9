#pragma once

// Engine plug-ins. A plug-in is a shared library in the engine's folder,
// named in group "Plugins" of an instance's settings file under a key that
// begins with "Slot". It exports three C functions:
//   int  VeskGetVersion()          must answer VESK_PLUGIN_VERSION (2048);
//   void VeskStartPlugin(CBase*)   installs its IPlugin objects with CBase::installPlugin;
//   void VeskStopPlugin()          uninstalls them with CBase::uninstallPlugin.
// The instance initialises its installed plug-ins in CBase::initialise and
// shuts them down in CBase::shutdown.

#include "core/VeskExport.h"

#include <QString>

#define VESK_PLUGIN_VERSION 2048

// Marks the three exports of a plug-in library.
#define VESK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Vesk {

class CBase;

class VESK_EXPORT IPlugin {
public:
    virtual ~IPlugin();

    virtual const QString& getName() const = 0;
    virtual bool install() = 0;
    virtual bool initialise() = 0;
    virtual void shutdown() = 0;
    virtual void uninstall() = 0;
};

typedef int (*VeskGetVersionFunc)();
typedef void (*VeskStartPluginFunc)(CBase*);
typedef void (*VeskStopPluginFunc)();

} // namespace Vesk
