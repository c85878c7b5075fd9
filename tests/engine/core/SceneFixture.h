#pragma once

// A small scene for object-model tests: a real engine root (log and console)
// with an object manager double that keeps only what objects and factories
// ask of it (names, lookups, the modified flag), a host that records its
// calls, and factories for plain nodes and image entities.

#include "core/CBaseObject.h"
#include "core/CBaseObjectFactory.h"
#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace SceneTest {

using namespace Vesk;

// Keeps names the way the registry does: one table of all names, lookups by
// name and by object type.
class FakeObjectManager : public CObjectManager {
public:
    using CObjectManager::CObjectManager;
    using CObjectManager::findObject;

    std::vector<CBaseObjectFactory*> factories; // told of every registered name
    ObjectTable byType;                          // rebuilt on request

    void registerObjectName(QString name, CBaseObject* object) override
    {
        m_objectsByName.insert(name, object);
        for (CBaseObjectFactory* factory : factories)
            factory->onUpdateObjectNames();
    }
    void unregisterObjectName(QString name, CBaseObject* object) override
    {
        if (m_objectsByName.value(name) == object)
            m_objectsByName.remove(name);
    }
    CBaseObject* findObject(QString name, unsigned int objectType) override
    {
        CBaseObject* object = m_objectsByName.value(name, nullptr);
        if (objectType == 0)
            return object;
        return object && object->getObjectType() == objectType ? object : nullptr;
    }
    const ObjectTable& getObjectsByType(unsigned int objectType) override
    {
        byType.clear();
        for (auto it = m_objectsByName.cbegin(); it != m_objectsByName.cend(); ++it) {
            if (it.value()->getObjectType() == objectType)
                byType.insert(it.key(), it.value());
        }
        return byType;
    }
};

// Records the host calls the object model makes.
class RecordingShell : public CShellSystem {
public:
    using CShellSystem::CShellSystem;
    QStringList calls;

    void setTreeItemColour(CBaseObject* object, unsigned int colour) override
    {
        calls << QString("colour %1 %2").arg(object->getName()).arg(colour, 0, 16);
    }
    void* moveTreeItem(void* parent, void*) override
    {
        calls << QString("move %1").arg(parent ? "under" : "top");
        return nullptr;
    }
    void setTreeItemText(CBaseObject*, QString text) override { calls << "text " + text; }
    void moveLayerTreeItem(int layer, CBaseObject*) override { calls << QString("layer %1").arg(layer); }
};

// Collects the log's messages.
class LogCapture : public ILogListener {
public:
    QStringList warnings;
    void onLogMessage(const QString& text, ELogMessageLevel level, int, const QString&) override
    {
        if (level == LML_WARNING)
            warnings << text;
    }
};

// A node for the tests: records its work and may list related objects.
class TestNode : public CBaseObject {
public:
    TestNode(CBase* base, CBaseObjectFactory* factory) : CBaseObject(base, factory) {}

    std::vector<QString>* workLog = nullptr;
    QVector<SContextObject> related;
    // When not 0, each run of work fails with this code and text before the
    // work chain runs (as a node reports a failure of its processing).
    int failCode = 0;
    QString failText;

    void work(bool flag) override
    {
        if (workLog)
            workLog->push_back(getName());
        if (failCode != 0)
            setLastError(failCode, failText);
        CBaseObject::work(flag);
    }
    using CBaseObject::setLastError;
    bool getContextObjectList(QVector<SContextObject>& list) override
    {
        list = related;
        return false;
    }
};

// Makes TestNodes and, unlike the base factory, stores the parent it is given.
class TestNodeFactory : public CBaseObjectFactory {
public:
    TestNodeFactory(CBase* base, const QString& typeName, unsigned int objectType)
        : CBaseObjectFactory(base, nullptr)
    {
        m_typeName = typeName;
        m_objectType = objectType;
        m_capabilities = CapabilityDeletable;
    }

    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        ++m_instanceCount;
        auto* node = new TestNode(getBase(), this);
        node->createProperties(values);
        storeParent(node, parent ? *parent : nullptr);
        return node;
    }
};

class Scene {
public:
    Scene()
    {
        base = std::make_unique<CBase>(dir.filePath("scene.cfg"), QMap<QString, QString>());
        base->getLog()->addListener(&log);
        shell = std::make_unique<RecordingShell>(base.get());
        manager = std::make_unique<FakeObjectManager>(base.get());
        manager->setShellSystem(shell.get());
        nodes = std::make_unique<TestNodeFactory>(base.get(), "Node", 13);
        entities = std::make_unique<TestNodeFactory>(base.get(), "ImageEntity", 14);
        manager->factories = {nodes.get(), entities.get()};
        PropertyValueMap rootValues;
        root = nodes->createObject(nullptr, rootValues);
    }

    ~Scene()
    {
        if (root)
            root->destroy(false);
        base->getLog()->removeListener(&log);
    }

    // What the object manager does when it creates an object, minus ids and
    // the tree: register the name, add the child, pass the lock on, listen.
    TestNode* create(CBaseObject* parent, const QString& name, PropertyValueMap values = PropertyValueMap(),
                     TestNodeFactory* factory = nullptr)
    {
        if (!parent)
            parent = root;
        values.insert("name", SPropertyValue(PT_STRING, CAny(name)));
        auto* node = static_cast<TestNode*>((factory ? factory : nodes.get())->createObject(&parent, values));
        manager->registerObjectName(node->getName(), node);
        parent->addChild(node);
        if (parent->getLocked())
            node->setLocked(true);
        node->getCustomProperties()->addListener(manager->getGlobalPropertyListener());
        node->getProperties()->addListener(manager->getGlobalPropertyListener());
        return node;
    }

    QTemporaryDir dir;
    LogCapture log;
    std::unique_ptr<CBase> base;
    std::unique_ptr<RecordingShell> shell;
    std::unique_ptr<FakeObjectManager> manager;
    std::unique_ptr<TestNodeFactory> nodes;
    std::unique_ptr<TestNodeFactory> entities;
    CBaseObject* root = nullptr;
};

inline PropertyValueMap values(std::initializer_list<std::pair<QString, SPropertyValue>> entries)
{
    PropertyValueMap m;
    for (const auto& e : entries)
        m.insert(e.first, e.second);
    return m;
}

} // namespace SceneTest
