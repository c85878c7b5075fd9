/*
 * Lets a test drive a real object manager and then read back what happened. ManagerScene builds
 * the base, log listener, host, manager and probe factory in that order, and create() and probe()
 * send object requests through the manager. The effects are left in three places: host calls as
 * strings in HostRecorder, log lines in LogRecorder, and counters on each ProbeNode. Nothing here
 * clears these records, so a test that wants only later events must clear them itself or compare
 * against earlier counts.
 */
#pragma once

// A real object manager over a real engine root, with a host that records
// what the engine tells it and a node type that records its own calls.

#include "core/CMultiSel.h"
#include "core/CNode.h"
#include "core/CNodeFactory.h"
#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ManagerTest {

using namespace Vesk;

// Any object with an empty name reads as "(root)", so a test should name its objects to tell them
// apart. Inserting A under an unnamed parent is recorded as "insert (root)/A".
inline QString label(CBaseObject* object)
{
    if (!object)
        return "null";
    return object->getName().isEmpty() ? "(root)" : object->getName();
}

// Records the calls the engine makes on its host; answers dialogs with
// `answer`.
class HostRecorder : public CShellSystem {
public:
    using CShellSystem::CShellSystem;

    QStringList calls;
    QStringList messages;
    // Returned for each dialog, so a test that needs another answer sets it before the call that
    // asks.
    EDialogResult answer = DR_NO;
    int treeRoot = 0;

    void selectTreeItem(CBaseObject* object) override { calls << "select " + label(object); }
    void presentPropertiesView(CBaseObject* object) override { calls << "properties " + label(object); }
    void presentContextObjectView(CBaseObject* object) override { calls << "context " + label(object); }
    void insertTreeItem(CBaseObject* parent, CBaseObject* object, int, unsigned int) override
    {
        // The two integer arguments are dropped; inserts that differ only there look the same.
        calls << "insert " + label(parent) + "/" + label(object);
    }
    void deleteTreeItem(CBaseObject* object) override { calls << "delete " + label(object); }
    void clearTreeItems() override { calls << "clear"; }
    void* createTreeRoot(QString name) override
    {
        calls << "tree " + name;
        // Gives the caller a non-null handle that stays valid as long as this recorder lives.
        return &treeRoot;
    }
    EDialogResult displayMessageDialog(QString text, EDialogType) override
    {
        // Dialog texts go to their own list, so their order relative to calls is not kept.
        messages << text;
        return answer;
    }
    void updateWidget(QString entity, int flag) override { calls << QString("widget %1 %2").arg(entity).arg(flag); }
    void setTreeItemText(CBaseObject*, QString text) override { calls << "text " + text; }
};

class LogRecorder : public ILogListener {
public:
    struct Line {
        QString text;
        int level;
        int channel;
    };
    QVector<Line> lines;

    void onLogMessage(const QString& text, ELogMessageLevel level, int channel, const QString&) override
    {
        lines.append({text, static_cast<int>(level), channel});
    }
    int count(const QString& text) const
    {
        // Counts whole-text matches on any level or channel; a line that merely contains the text
        // does not count.
        int n = 0;
        for (const Line& line : lines)
            n += line.text == text ? 1 : 0;
        return n;
    }
};

// Records its work, updates, post-scene updates and loads.
class ProbeNode : public CNode {
public:
    ProbeNode(CBase* base, CBaseObjectFactory* factory) : CNode(base, factory) {}

    bool updateResult = false;
    bool leaveUpdatesOnUpdate = false;
    int updates = 0;
    int postSceneUpdates = 0;
    int loads = 0;
    int works = 0;

    void work(bool flag) override
    {
        ++works;
        CNode::work(flag);
    }
    bool update(float) override
    {
        ++updates;
        // Leaves from inside its own update, so a test can see how the manager copes with a node
        // that drops out mid-call.
        if (leaveUpdatesOnUpdate)
            unregisterForUpdates();
        return updateResult;
    }
    bool onPostSceneUpdate() override
    {
        ++postSceneUpdates;
        return true;
    }
    bool load(bool flag) override
    {
        ++loads;
        return CNode::load(flag);
    }
    void joinUpdates() { registerForUpdates(); }
    void joinPostSceneUpdates() { registerForPostSceneUpdates(); }
};

class ProbeNodeFactory : public CNodeFactory {
public:
    explicit ProbeNodeFactory(CBase* base) : CNodeFactory(base, nullptr)
    {
        // Must equal the type string that ManagerScene::probe() asks for.
        m_typeName = "ProbeNode";
        m_capabilities = CapabilityDeletable;
    }

    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        return setUpNode(new ProbeNode(getBase(), this), parent, values, "Probe");
    }
};

// Opens the protected parts the tests drive directly.
class Manager : public CObjectManager {
public:
    using CObjectManager::CObjectManager;
    using CObjectManager::fillTreeView;
    using CObjectManager::registerObjectFactory;
    using CObjectManager::unRegisterObjectFactory;
};

inline SPropertyValue text(const QString& value) { return SPropertyValue(PT_STRING, CAny(value)); }
inline SPropertyValue id(unsigned int value) { return SPropertyValue(PT_UNSIGNED_INT, CAny(value)); }

struct ManagerScene {
    ManagerScene()
    {
        base = std::make_unique<CBase>(dir.filePath("manager.cfg"), QMap<QString, QString>());
        // Listening starts before the manager exists, so lines logged while it is built are
        // recorded too.
        base->getLog()->addListener(&log);
        host = std::make_unique<HostRecorder>(base.get());
        manager = std::make_unique<Manager>(base.get());
        manager->setShellSystem(host.get());
        probes = new ProbeNodeFactory(base.get());
        manager->registerObjectFactory(probes); // owned by the manager from here
    }

    ~ManagerScene()
    {
        // The manager goes first, while host, base and listener are still there for whatever its
        // teardown reports. The listener is then taken off the log before the members are
        // destroyed.
        manager.reset();
        base->getLog()->removeListener(&log);
    }

    CBaseObject* create(const QString& type, const QString& name, CBaseObject* parent = nullptr,
                        PropertyValueMap values = PropertyValueMap(), bool loadAndSelect = false)
    {
        // An empty name adds no "name" entry, which leaves the values as the caller passed them.
        // The map is a copy, so the caller's own stays unchanged.
        if (!name.isEmpty())
            values.insert("name", text(name));
        return manager->createObject(parent, type, values, false, loadAndSelect);
    }
    ProbeNode* probe(const QString& name, CBaseObject* parent = nullptr)
    {
        // Null when creation returns null or an object of another type, so tests should check it
        // before use.
        return dynamic_cast<ProbeNode*>(create("ProbeNode", name, parent));
    }
    CBaseObject* root() const { return manager->getRootObject(); }

    // Members are destroyed in reverse order: the directory and log recorder, declared first,
    // outlive the base that was given a path and a listener from them.
    QTemporaryDir dir;
    LogRecorder log;
    std::unique_ptr<CBase> base;
    std::unique_ptr<HostRecorder> host;
    std::unique_ptr<Manager> manager;
    ProbeNodeFactory* probes = nullptr;
};

} // namespace ManagerTest
