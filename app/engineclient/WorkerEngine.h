#pragma once

// The engine half of a client worker: the private engine instance, its
// object manager and host object, the scene that the instance's settings
// file names, and the sharing of the client's image entities.
//
// Create and release in any thread (the engine serialises what its
// instances share process-wide); between the two the instance belongs to one
// thread at a time. Scene objects that are missing are skipped: set-up and release go on
// without them, and the worker answers a request whose node is missing with
// MissingNodeCode and missingText.

#include <QCoreApplication>
#include <QString>

namespace Vesk {

class CBase;
class CBaseObject;
class CDummyShellSystem;
class CImageEntity;
class CObjectManager;
class ILogListener;

class WorkerEngine {
public:
    // The code of a request whose node the scene does not hold.
    static constexpr int MissingNodeCode = -1;

    WorkerEngine() = default;
    ~WorkerEngine();
    WorkerEngine(const WorkerEngine&) = delete;
    WorkerEngine& operator=(const WorkerEngine&) = delete;

    // Creates the instance from `settingsFile` with a dummy host, makes
    // `listener` the only receiver of its log, and loads the scene named by
    // Project/PipelineFile; a scene that does not load is logged (level 3,
    // channel 0) and the instance stays. Releases any earlier instance first.
    void create(const QString& settingsFile, ILogListener* listener);

    // Links the scene's entity `name` to `clientEntity`; null when the
    // scene holds no such entity (nothing is linked then).
    CImageEntity* share(const QString& name, CImageEntity* clientEntity);
    // Ends the link of the scene's entity `name`; with `clearOwn` its own
    // pictures are dropped too. Nothing when the entity is missing.
    void unshare(const QString& name, bool clearOwn);

    // Ends the scene, releases the instance and deletes the host. Safe to
    // call without an instance.
    void release(ILogListener* listener);

    CBaseObject* object(const QString& name) const;
    CImageEntity* entity(const QString& name) const;
    // The scene object `name` as class T; null when missing or of another class.
    template <typename T> T* node(const QString& name) const { return dynamic_cast<T*>(object(name)); }

    // Runs `setters` on node `name` with the node's work switched off, so
    // that storing values runs nothing. False when the node is missing.
    template <typename T, typename F> bool configure(const QString& name, F setters) const
    {
        T* target = node<T>(name);
        if (!target)
            return false;
        target->enableWork(false);
        setters(target);
        target->enableWork(true);
        return true;
    }

    // "<name> not found in <scene file>".
    QString missingText(const QString& name) const;

    CBase* base() const { return m_base; }
    CObjectManager* objectManager() const { return m_objectManager; }
    // The scene file the settings named (empty without an instance).
    const QString& sceneFile() const { return m_sceneFile; }

private:
    CBase* m_base = nullptr;
    CObjectManager* m_objectManager = nullptr;
    CDummyShellSystem* m_shell = nullptr;
    QString m_sceneFile;
};

} // namespace Vesk
