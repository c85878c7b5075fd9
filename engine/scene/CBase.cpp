#include "scene/CBase.h"

#include "scene/CConsole.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CPlatformInformation.h"
#include "scene/IPlugin.h"
#include "picturefiles/ImageLibraryMessages.h"

#include "CrashReport.h"
#include "RegularFile.h"

#include <FreeImage.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>

#include <new>

namespace Vesk {

namespace {

const QString kVeskGroup = QStringLiteral("Vesk");

QString versionText()
{
    return QStringLiteral("v%1.%2.%3 %4 (%5)")
        .arg(QString::number(0), QString::number(8), QString::number(0), QStringLiteral("unstable"),
             QStringLiteral("winter"));
}

// Process-wide state. Instances may be created, initialised, shut down and
// released in different threads at once (the program's workers build their
// engines in their own threads), so the user count and the library's start
// and end go under `usersLock`; the image-library log is also read by the
// message hook, which runs in whatever thread calls the image-file library.
struct ImageLibraryState {
    // Lock order: usersLock, then logLock.
    QMutex usersLock;
    int users = 0;                     // guarded by usersLock
    QList<CBase*> counted;             // guarded by usersLock; counted in `users`, oldest first
    // Held while the hook logs, so shutdown cannot take the log away under it.
    // Lock order: logLock, then the log's own lock; a log listener must not
    // call the image-file library from another thread while it is called.
    QMutex logLock;
    CLog* log = nullptr;               // guarded by logLock
};

ImageLibraryState& imageLibrary()
{
    static ImageLibraryState state;
    return state;
}

QString& storedCrashReportPath()
{
    static QString path;
    return path;
}

QMutex& crashReportPathLock()
{
    static QMutex lock;
    return lock;
}

void imageLibraryMessage(int format, const char* message)
{
    ImageLibraryState& state = imageLibrary();
    QMutexLocker locker(&state.logLock);
    if (!state.log)
        return;
    state.log->logMessage(QStringLiteral("\n*********************** FreeImage Error ***********************"),
                          LML_ROUTINE, 0, QString());
    if (format != FIF_UNKNOWN) {
        const char* name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
        state.log->logMessage(QStringLiteral("\t%1 Format").arg(QString::fromLatin1(name ? name : "")), LML_ROUTINE,
                              0, QString());
    }
    state.log->logMessage(QString::fromLocal8Bit(message ? message : ""), LML_ROUTINE, 0, QString());
    state.log->logMessage(QStringLiteral("***************************************************************\n"),
                          LML_ROUTINE, 0, QString());
}

// "Log/<month>_<day>_<hour>_<minute>_<second>.log". Instances created within
// one second must not empty each other's file, so the name is reserved by
// creating the file, and a taken name gets "_2", "_3" ... before ".log".
QString reserveLogFileName(const QString& folder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString stem = QStringLiteral("%1/%2_%3_%4_%5_%6")
                             .arg(folder, QString::number(now.date().month()), QString::number(now.date().day()),
                                  QString::number(now.time().hour()), QString::number(now.time().minute()),
                                  QString::number(now.time().second()));
    const QString first = stem + QStringLiteral(".log");
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? first : stem + QStringLiteral("_%1.log").arg(n);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!file.exists())
            break; // cannot be created at all: the log then simply has no file
    }
    return first;
}

} // namespace

CBase::CBase(const QString& settingsFile, const QMap<QString, QString>& parameters)
    : m_version(versionText()), m_parameters(parameters)
{
    // QSettings opens its file the ordinary way, and opening a pipe waits
    // for a writer: a pipe, a device or a socket (or a folder) in the
    // settings file's place is neither read nor written, the instance runs
    // on the defaults and its log says why.
    const QString refusal = Platform::notRegularFileReason(settingsFile);
    if (refusal.isEmpty())
        m_settings = new QSettings(settingsFile, QSettings::IniFormat);

    if (m_settings) {
        m_settings->beginGroup(kVeskGroup);
        m_logToFile = m_settings->value(QStringLiteral("LogFile"), false).toBool();
        m_settings->setValue(QStringLiteral("LogFile"), m_logToFile);
        m_settings->endGroup();
    }

    QString logName = QStringLiteral("Vesk.log");
    if (m_logToFile) {
        const QString folder = QStringLiteral("Log");
        QDir().mkpath(folder);
        logName = reserveLogFileName(folder);
    }
    m_log = new CLog(logName, this, true, !m_logToFile);

    int detail = 3;
    if (m_settings) {
        m_settings->beginGroup(kVeskGroup);
        detail = m_settings->value(QStringLiteral("LogLevel"), detail).toInt();
        m_settings->setValue(QStringLiteral("LogLevel"), detail);
        m_settings->endGroup();
    }
    m_log->setLogDetail(static_cast<ELoggingLevel>(detail));

    m_console = new CConsole(this);
    m_dynLibManager = new CDynLibManager(this);

    loadPlugins();

    m_log->logMessage(QStringLiteral("*-*-* Vesk Initialising"), LML_ROUTINE, 0, QString());
    m_log->logMessage(QStringLiteral("*-*-* Version ") + m_version, LML_ROUTINE, 0, QString());
    if (!m_settings)
        m_log->logMessage(QStringLiteral("Error: the settings file %1 is not read: %2")
                              .arg(settingsFile, refusal),
                          LML_ROUTINE, 0, QString());
}

CBase::~CBase()
{
    shutdown();
    unloadPlugins();
    delete m_dynLibManager;
    m_dynLibManager = nullptr;
    delete m_console;
    m_console = nullptr;
    delete m_log;
    m_log = nullptr;
    delete m_settings; // writes pending changes to the file
    m_settings = nullptr;
}

bool CBase::initialise(CShellSystem* shellSystem)
{
    m_shellSystem = shellSystem;
    CPlatformInformation::log(m_log);

    if (!m_imageLibraryUser) {
        ImageLibraryState& state = imageLibrary();
        QMutexLocker users(&state.usersLock);
        if (state.users == 0) {
            FreeImage_Initialise(FALSE);
            // Through the loader's hook, which also hands each message to
            // the decode that caused it.
            ImageLibraryMessages::setReceiver(&imageLibraryMessage);
            QMutexLocker locker(&state.logLock);
            state.log = m_log;
        }
        ++state.users;
        state.counted.append(this);
        m_imageLibraryUser = true;
    }

    initialisePlugins();

    if (!m_objectManager) {
        // The manager's constructor registers itself with setObjectManager
        // and takes the host from this instance.
        CObjectManager* manager = new CObjectManager(this);
        m_objectManager = manager;
        m_ownsObjectManager = true;
    }
    // A manager set beforehand with setObjectManager decides the host.
    if (m_objectManager)
        m_shellSystem = m_objectManager->getShellSystem();

    m_initialised = true;
    return true;
}

void CBase::releaseImageLibrary()
{
    if (!m_imageLibraryUser)
        return;
    ImageLibraryState& state = imageLibrary();
    QMutexLocker users(&state.usersLock);
    --state.users;
    state.counted.removeAll(this);
    m_imageLibraryUser = false;
    if (state.users == 0) {
        FreeImage_DeInitialise();
        QMutexLocker locker(&state.logLock);
        state.log = nullptr;
    } else {
        // Messages of the library keep reaching a log, the one of the oldest
        // instance still using it; never the log of an instance shut down.
        QMutexLocker locker(&state.logLock);
        if (state.log == m_log)
            state.log = state.counted.isEmpty() ? nullptr : state.counted.first()->getLog();
    }
}

void CBase::shutdown()
{
    if (m_ownsObjectManager) {
        CObjectManager* manager = m_objectManager;
        m_objectManager = nullptr;
        m_ownsObjectManager = false;
        delete manager;
    }
    shutdownPlugins();
    releaseImageLibrary();
    m_initialised = false;
    m_log->logMessage(QStringLiteral("*-*-* Vesk shutdown"), LML_ROUTINE, 0, QString());
}

QVariant CBase::getConfigValue(const QString& group, const QString& key, const QVariant& defaultValue) const
{
    if (!m_settings)
        return QVariant();
    m_settings->beginGroup(group);
    const QVariant value = m_settings->value(key, defaultValue);
    m_settings->endGroup();
    return value;
}

void CBase::setConfigValue(const QString& group, const QString& key, const QVariant& value)
{
    if (!m_settings)
        return;
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
}

void CBase::setObjectManager(CObjectManager* objectManager)
{
    m_objectManager = objectManager;
}

IObjectRegistry* CBase::getObjectRegistry() const
{
    return m_objectManager;
}

void CBase::logWarning(const QString& text) const
{
    if (m_log)
        m_log->logMessage(text, LML_WARNING, 0);
    else
        qWarning("%s", qPrintable(text));
}

void CBase::runScript(const QString& line)
{
    if (m_console)
        m_console->exec(line, nullptr, QVariant());
}

IObjectHost* getObjectHost(CBase* base)
{
    return base;
}

int CBase::getImageLibraryUserCount()
{
    ImageLibraryState& state = imageLibrary();
    QMutexLocker users(&state.usersLock);
    return state.users;
}

void CBase::loadPlugins()
{
    if (!m_settings)
        return;
    QStringList names;
    m_settings->beginGroup(QStringLiteral("Plugins"));
    const QStringList keys = m_settings->childKeys();
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("Slot")))
            names.append(m_settings->value(key).toString());
    }
    m_settings->endGroup();

    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        // Plug-ins, like every library, come from the engine's own folder
        // (see CDynLib); the settings name the file only.
        CDynLib* library = m_dynLibManager->load(name);
        if (m_pluginLibraries.contains(library))
            continue;
        // Two spellings of one file ("Tone", "Tone.dll") are one module:
        // start it once.
        bool started = false;
        for (const CDynLib* running : qAsConst(m_pluginLibraries))
            started = started || (library->getHandle() && running->getHandle() == library->getHandle());
        if (started) {
            m_dynLibManager->unload(library);
            continue;
        }

        const auto getVersion = reinterpret_cast<VeskGetVersionFunc>(library->getSymbol(QStringLiteral("VeskGetVersion")));
        if (getVersion && getVersion() == VESK_PLUGIN_VERSION) {
            const auto start = reinterpret_cast<VeskStartPluginFunc>(library->getSymbol(QStringLiteral("VeskStartPlugin")));
            if (start) {
                start(this);
                m_pluginLibraries.append(library);
            } else {
                m_log->logMessage(QStringLiteral("Cannot find symbol VeskStartPlugin in library ") + name
                                      + QStringLiteral("CBase::loadPlugin"),
                                  LML_WARNING, 0, QString());
                m_dynLibManager->unload(library);
            }
        } else {
            m_log->logMessage(QStringLiteral("Not a plugin or incompatible version: expected ") + m_version,
                              LML_WARNING, 0, QString());
            m_dynLibManager->unload(library);
        }
    }
}

void CBase::initialisePlugins()
{
    const QList<IPlugin*> plugins = m_installedPlugins.keys();
    for (IPlugin* plugin : plugins)
        plugin->initialise();
}

void CBase::shutdownPlugins()
{
    const QList<IPlugin*> plugins = m_installedPlugins.keys();
    for (IPlugin* plugin : plugins)
        plugin->shutdown();
}

void CBase::unloadPlugins()
{
    const QList<CDynLib*> libraries = m_pluginLibraries;
    for (CDynLib* library : libraries) {
        if (const auto stop = reinterpret_cast<VeskStopPluginFunc>(library->getSymbol(QStringLiteral("VeskStopPlugin"))))
            stop();
        m_dynLibManager->unload(library);
    }
    m_pluginLibraries.clear();

    const QList<IPlugin*> plugins = m_installedPlugins.keys();
    for (IPlugin* plugin : plugins)
        plugin->uninstall();
    m_installedPlugins.clear();
}

void CBase::installPlugin(IPlugin* plugin)
{
    if (!plugin)
        return;
    m_log->logMessage(QStringLiteral("Installing plugin: ") + plugin->getName(), LML_ROUTINE, 0, QString());
    SPluginEntry entry;
    entry.name = plugin->getName();
    entry.plugin = plugin;
    m_installedPlugins.insert(plugin, entry);

    bool ok = plugin->install();
    if (ok && m_initialised)
        ok = plugin->initialise();
    if (ok)
        m_log->logMessage(QStringLiteral("Plugin successfully installed"), LML_ROUTINE, 0, QString());
    else
        m_log->logMessage(QStringLiteral("Plugin installation failed"), LML_ERROR, 0, QString());
}

void CBase::uninstallPlugin(IPlugin* plugin)
{
    if (!plugin)
        return;
    m_log->logMessage(QStringLiteral("Uninstalling plugin: ") + plugin->getName(), LML_ROUTINE, 0, QString());
    if (m_installedPlugins.contains(plugin)) {
        if (m_initialised)
            plugin->shutdown();
        plugin->uninstall();
        m_installedPlugins.remove(plugin);
    }
    m_log->logMessage(QStringLiteral("Plugin successfully uninstalled"), LML_ROUTINE, 0, QString());
}

void CBase::unloadPlugin(const QString& name)
{
    for (int i = 0; i < m_pluginLibraries.size(); ++i) {
        CDynLib* library = m_pluginLibraries.at(i);
        if (library->getName() != name)
            continue;
        if (const auto stop = reinterpret_cast<VeskStopPluginFunc>(library->getSymbol(QStringLiteral("VeskStopPlugin"))))
            stop();
        m_pluginLibraries.removeAt(i);
        m_dynLibManager->unload(library);
        return;
    }
}

} // namespace Vesk

extern "C" VESK_EXPORT Vesk::CBase* Vesk_CreateBase(const QString& settingsFile,
                                                    const QMap<QString, QString>& parameters, QString crashReportPath)
{
    QMutexLocker locker(&Vesk::crashReportPathLock());
    QString& stored = Vesk::storedCrashReportPath();
    if (stored.isEmpty()) {
        // The first non-empty path wins for the life of the process.
        stored = crashReportPath;
        Platform::setCrashReportPath(crashReportPath);
        const QByteArray banner = QByteArray("Engine: Vesk ") + Vesk::versionText().toUtf8()
            + "\nProcessor: " + Vesk::CPlatformInformation::getCpuIdentifier().toUtf8();
        Platform::setCrashReportBanner(banner);
        Platform::installCrashHandlers();
    }
    try {
        return new Vesk::CBase(settingsFile, parameters);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" VESK_EXPORT void Vesk_ReleaseBase(Vesk::CBase* base)
{
    delete base;
}
