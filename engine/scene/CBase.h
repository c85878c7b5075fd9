#pragma once

// The root of one engine instance: its settings file, log, console, library
// manager with the plug-ins, and object manager. One process may hold several
// instances; each is used by one thread at a time, and creating, initialising,
// shutting down and releasing instances must happen in one thread (the
// process-wide crash-report path and image-file library count are kept there).
// Scene objects and factories see it through the host interface it
// implements (core/IObjectHost.h).

#include "core/IObjectHost.h"
#include "core/VeskExport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QSettings;

namespace Vesk {

class CConsole;
class CDynLib;
class CDynLibManager;
class CLog;
class CObjectManager;
class CShellSystem;
class IPlugin;

class VESK_EXPORT CBase : public IObjectHost {
public:
    struct SPluginEntry {
        QString name;
        IPlugin* plugin = nullptr; // not owned
    };

    // Reads the settings file (INI; a missing file gives the defaults, and so
    // does one that is there but is no regular file, such as a named pipe,
    // which is neither read nor written and named in the log), makes the
    // log, console and library manager and starts the plug-ins.
    CBase(const QString& settingsFile, const QMap<QString, QString>& parameters);
    CBase(const CBase&) = delete;
    CBase& operator=(const CBase&) = delete;
    ~CBase() override;

    // Takes the host, starts the image-file library for the process when this
    // is its first user, initialises the plug-ins and creates the object
    // manager unless one was set. Returns true.
    bool initialise(CShellSystem* shellSystem);
    void shutdown();

    // An invalid QVariant without a settings object.
    QVariant getConfigValue(const QString& group, const QString& key, const QVariant& defaultValue) const;
    void setConfigValue(const QString& group, const QString& key, const QVariant& value);

    QSettings* getConfig() const { return m_settings; }
    const QMap<QString, QString>& getCreationParameters() const { return m_parameters; }
    bool isInitialised() const { return m_initialised; }
    CObjectManager* getObjectManager() const override { return m_objectManager; }
    CConsole* getConsole() const { return m_console; }
    CLog* getLog() const { return m_log; }
    CShellSystem* getShellSystem() const { return m_shellSystem; }
    CDynLibManager* getDynLibManager() const { return m_dynLibManager; }
    QHash<IPlugin*, SPluginEntry>& getInstalledPlugins() { return m_installedPlugins; }
    const QString& getVersionText() const { return m_version; }

    // Stores the pointer without taking ownership.
    void setObjectManager(CObjectManager* objectManager);

    // The host interface of the object model.
    IObjectRegistry* getObjectRegistry() const override;
    void logWarning(const QString& text) const override;
    void runScript(const QString& line) override;

    // Plug-ins: see IPlugin.h.
    void loadPlugins();
    void initialisePlugins();
    void shutdownPlugins();
    void unloadPlugins();
    void installPlugin(IPlugin* plugin);
    void uninstallPlugin(IPlugin* plugin);
    void unloadPlugin(const QString& name);

    // Instances of the process that currently use the image-file library.
    static int getImageLibraryUserCount();

private:
    void releaseImageLibrary();

    QString m_version;
    QSettings* m_settings = nullptr;
    bool m_logToFile = false;
    QMap<QString, QString> m_parameters;
    bool m_initialised = false;
    bool m_imageLibraryUser = false;
    CConsole* m_console = nullptr;
    CLog* m_log = nullptr;
    CDynLibManager* m_dynLibManager = nullptr;
    CObjectManager* m_objectManager = nullptr;
    CShellSystem* m_shellSystem = nullptr;
    bool m_ownsObjectManager = false;
    QList<CDynLib*> m_pluginLibraries;
    QHash<IPlugin*, SPluginEntry> m_installedPlugins;
};

} // namespace Vesk

// The life of an instance. The first creation with a non-empty
// `crashReportPath` fixes where crash reports of the process are written.
extern "C" {
VESK_EXPORT Vesk::CBase* Vesk_CreateBase(const QString& settingsFile, const QMap<QString, QString>& parameters,
                                         QString crashReportPath);
VESK_EXPORT void Vesk_ReleaseBase(Vesk::CBase* base);
}
