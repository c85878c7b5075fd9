#pragma once

// What scene objects and factories need of the scene they live in: objects
// by name, name registration, the update lists, the scene-modified flag, the
// root and the host's views, and the scene's tables that factories offer as
// choices (object names, layer names, project options). The object manager
// (CObjectManager) implements it.
//
// Owned by the engine instance; objects and factories keep a pointer taken
// when they are made and never delete it. Not thread-safe: used by the one
// thread that uses its engine instance.

#include "core/CPropertyDef.h"
#include "core/VeskExport.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace Vesk {

class CBaseObject;
class CPropertySet;
class CShellSystem;
class ISceneTree;
struct SProjectOptions;

class VESK_EXPORT IObjectRegistry {
public:
    using ObjectTable = QHash<QString, CBaseObject*>;

    // objectType 0 searches every name; 1 to 127 that object type; 128 and
    // above finds nothing.
    virtual CBaseObject* findObject(QString name, unsigned int objectType) = 0;
    virtual void registerObjectName(QString name, CBaseObject* object) = 0;
    virtual void unregisterObjectName(QString name, CBaseObject* object) = 0;
    virtual void registerForUpdates(CBaseObject* object) = 0;
    virtual void unregisterForUpdates(CBaseObject* object) = 0;
    virtual void registerForPostSceneUpdates(CBaseObject* object) = 0;
    // Every object by name, and those of one object type.
    virtual const ObjectTable& getAllObjects() = 0;
    virtual const ObjectTable& getObjectsByType(unsigned int objectType) = 0;
    // The suffix "#n" for the first n from `start` that no object uses with
    // `base` (nor with `alternative` when it is not empty).
    virtual QString createUniqueID(QString base, QString alternative, int start) = 0;
    virtual CBaseObject* getRootObject() const = 0;
    // Destroys the object with its subtree, its tree item too when asked;
    // the scene root stays.
    virtual void destroyObject(CBaseObject* object, bool removeTreeItem, bool unused) = 0;
    // Called by every object's destruction: frees its id and forgets it
    // wherever the scene may still point at it.
    virtual void removeObjectID(unsigned int id) = 0;
    // Ors the value in: false never clears the flag.
    virtual void changeSceneModified(bool modified) = 0;

    // The scene's own properties ("loadstate", whose changes factories hear).
    virtual CPropertySet* getProperties() = 0;
    // The choices of every object's "layer" property; owned by the registry.
    virtual QVector<SPropertyOption>* getLayerNames() = 0;
    virtual SProjectOptions* getProjectOptions() = 0;

    // The host's views; null without a host.
    virtual ISceneTree* getSceneTree() const = 0;
    // The same host as its concrete class, for the layers above the object
    // model that read it through CBaseObject::getShellSystem.
    virtual CShellSystem* getShellSystem() const = 0;

protected:
    // Never deleted through this interface.
    virtual ~IObjectRegistry();
};

} // namespace Vesk
