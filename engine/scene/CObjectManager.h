#pragma once

// The scene of one engine instance: the object factories (by type name,
// numbered by type id), every object by id, name, object type and type id,
// the scene root, the selection, the current viewport, the update lists, the
// scene-modified flag with the listener that sets it, the shared adjustment
// context, the project options and the host hooks.
//
// Created by CBase::initialise and owned by the CBase; every scene object
// reaches it through its engine root, and the object model through the
// registry interface it implements (core/IObjectRegistry.h). Not thread-safe:
// used by the one thread that uses its engine instance.

#include "core/CPropertyDef.h"
#include "core/CPropertySet.h"
#include "core/CVeskElement.h"
#include "core/IObjectRegistry.h"
#include "core/IPropertySetListener.h"
#include "core/SProjectOptions.h"
#include "core/TProperty.h"
#include "core/VeskExport.h"
#include "scene/ICmdTarget.h"

#include <QHash>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <map>

class QDomElement;
class QTextStream;

namespace Vesk {

class CBase;
class CBaseObject;
class CBaseObjectFactory;
class CBaseSerializer;
class CCustomPropertySet;
class CImageEntity;
class CMultiSel;
class CShellSystem;
class CViewport;
class IDragDropHandler;
class IPlugin;
struct SAlgColorMap;

// Where the scene stands; held in the manager's "loadstate" property so that
// a change is announced like any property change.
enum ELoadStates {
    LS_NONE = 0,    // no scene, or a failed load
    LS_LOADING = 1,
    LS_LOADED = 2
};

// Marks the scene modified on every event of every object's property sets.
class VESK_EXPORT CRootPropertySetListener : public IPropertySetListener, public CVeskElement {
public:
    explicit CRootPropertySetListener(CBase* base) : CVeskElement(base) {}

    void onPropertyRemoved(CPropertySet*, IPropertyBase*) override { markModified(); }
    void onPropertyAdded(CPropertySet*, IPropertyBase*) override { markModified(); }
    void onPropertyRenamed(CPropertySet*, const QString&, IPropertyBase*) override { markModified(); }
    void onPropertyTypeChanged(CPropertySet*, IPropertyBase*) override { markModified(); }
    void onPropertyChanged(CPropertySet*, const IPropertyBase*) override { markModified(); }
    void onPropertySetChanged(CPropertySet*) override { markModified(); }

private:
    void markModified();
};

class VESK_EXPORT CObjectManager : public ICmdTarget, public CVeskElement, public IObjectRegistry {
public:
    static constexpr int TypeTableCount = 128;
    static constexpr unsigned int RootObjectId = 2222222222u;
    static constexpr unsigned int DefaultViewportId = 2000000002u;

    using ObjectTable = IObjectRegistry::ObjectTable;

    // Registers itself as the engine root's object manager and takes the
    // root's host.
    explicit CObjectManager(CBase* base);
    ~CObjectManager() override;

    CObjectManager(const CObjectManager&) = delete;
    CObjectManager& operator=(const CObjectManager&) = delete;

    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override;

    // Factories.
    virtual void initObjectFactories();
    virtual bool registerObjectFactory(IPlugin* plugin, CBaseObjectFactory* factory);
    virtual bool unRegisterObjectFactory(IPlugin* plugin, CBaseObjectFactory* factory);
    virtual void setShellSystem(CShellSystem* shellSystem);
    CShellSystem* getShellSystem() const override;
    ISceneTree* getSceneTree() const override;
    virtual void prepareProjectResources();
    virtual CBaseObjectFactory* getObjectFactory(const QString& typeName);
    virtual unsigned int getTypeID(const QString& typeName);

    // Registry.
    void registerObjectName(QString name, CBaseObject* object) override;
    void unregisterObjectName(QString name, CBaseObject* object) override;
    void registerForUpdates(CBaseObject* object) override;
    void unregisterForUpdates(CBaseObject* object) override;
    virtual bool updateObject(float time);
    void registerForPostSceneUpdates(CBaseObject* object) override;
    // objectType 0 searches every name; 1 to 127 that object type; 128 and
    // above finds nothing.
    CBaseObject* findObject(QString name, unsigned int objectType) override;
    const ObjectTable& getObjectsByType(unsigned int objectType) override;
    const ObjectTable& getAllObjects() override;
    virtual const ObjectTable& getObjectsByTypeName(const QString& typeName);
    virtual void getObjectList(const QString& typeName, QVector<CBaseObject*>& list);
    virtual void getObjectList(unsigned int objectType, QVector<CBaseObject*>& list);

    // Scene life.
    virtual void clearProjectOptions();
    virtual void newScene(SProjectOptions* options, bool flag);
    virtual int loadScene(QString path, bool flag);
    virtual bool saveScene(bool saveAs);
    virtual bool terminateScene();
    virtual bool afterLoadScene();
    virtual bool loadProjectOptions(QDomElement element);
    virtual bool optionsReadDirectories(QDomElement element);
    virtual bool optionsReadObjectDirectories(QDomElement element);
    virtual bool optionsReadLayers(QDomElement element);
    virtual void adjustUserResourceDirectories(QString previousDirectory);

    // Objects.
    virtual CBaseObject* createObject(CBaseObject* parent, QString typeName, PropertyValueMap& values,
                                      bool addToTree, bool loadAndSelect);
    virtual CBaseObject* cloneObject(CBaseObject* source, bool addToTree, bool loadAndSelect);
    virtual CBaseObject* instanceCloneObject(CBaseObject* source, bool addToTree, bool loadAndSelect);
    void destroyObject(CBaseObject* object, bool removeTreeItem, bool unused) override;
    virtual bool canInstantiateObject(const QString& typeName);

    virtual void writeProjectOptions(QTextStream& stream, bool unused);
    virtual void recurseFillTreeView(CBaseObject* parent);
    virtual void initRecentFiles(QVector<QString>& files);
    virtual void addToRecentFiles(const QString& file);
    virtual void getRecentFiles(QVector<QString>& files);
    virtual void toggleLayerVisibility(int layer);

    // Selection.
    virtual CBaseObject* getSelected();
    virtual void setSelected(CBaseObject* object);
    virtual CMultiSel* getSelection();

    // Drag and drop from host widgets.
    virtual bool onDragEnter(void* widget);
    virtual bool onDragMove(void* widget, unsigned int keys, QPoint position);
    virtual void onDragLeave();
    virtual void onDragDropped(void* widget, QPoint position);

    // Text forms of the project file (CObjectManagerProjectFile.cpp).
    static QString getValueString(const SPropertyValue& value);
    static SPropertyValue makeValueFromString(const QString& text, EPropertyType type);
    // One Object block without the empty line that follows it.
    static QString getObjectSaveString(CBaseObject* object, int indentation, bool withId, bool withParent);
    static QString getCustomPropertySaveString(CCustomPropertySet* set, int indentation);
    static QString getUserDataSaveString(CCustomPropertySet* set, int indentation);
    static void readCustomPropertySet(QDomElement element, CCustomPropertySet* set);

    // Serializers of plug-ins.
    virtual void registerSerializer(IPlugin* plugin, CBaseSerializer* serializer);
    virtual void getSerializerList(QStringList& list);
    virtual void getExportSerializerList(QStringList& list);
    virtual void getImportSerializerList(QStringList& list);
    virtual bool triggerImportSerializer(QString name);
    virtual bool triggerExportSerializer(QString name);

    // Tables and counters (those the registry interface offers are virtual).
    CPropertySet* getProperties() override { return &m_properties; }
    CBaseObject* getRootObject() const override { return m_root; }
    const QHash<QString, CBaseObjectFactory*>& getObjectFactories() const { return m_factories; }

    // Draws a free id of the form (1 + r * 1000000000) mod 2^32, r from 0 to
    // 32767, and records the object under it. 0 (no id, nothing recorded,
    // an error logged) when every such id is taken.
    unsigned int getUniqueObjectID(CBaseObject* object);
    // Records the object under `id`, or under the next free id after it (a
    // warning per collision), and stores the final id in its object_id.
    void addObjectID(unsigned int id, CBaseObject* object);
    // Called by every object's destruction: besides freeing the id it drops
    // the object from the update lists, the selection and the current
    // viewport, so that none of them keeps a dead pointer.
    void removeObjectID(unsigned int id) override;
    // The object recorded under the id; an unknown id is reserved from then
    // on (recorded with no object) and gives null.
    CBaseObject* findObject(unsigned int id);
    // The suffix "#n" for the first n from `start` that no object uses with
    // `base` (nor with `alternative` when it is not empty).
    QString createUniqueID(QString base, QString alternative, int start) override;

    int getObjectCount() const;
    void setObjectCount(int count);

    CViewport* getViewport() const { return m_viewport; }
    void setActiveViewport(CViewport* viewport) { m_viewport = viewport; }

    bool isSceneModified() const { return m_sceneModified; }
    void setSceneModified(bool modified) { m_sceneModified = modified; }
    // Ors the value in: false never clears the flag.
    void changeSceneModified(bool modified) override { m_sceneModified = m_sceneModified || modified; }
    IPropertySetListener* getGlobalPropertyListener() { return &m_globalListener; }

    void prepareAlgColorMap();
    void* getAlgColorMap() const { return m_algColorMap; }

    // Runs onPostSceneUpdate once for every object queued while the scene
    // was loading, in the order they were queued, and empties the queue
    // (objects queued meanwhile run too). The end of a scene load calls it.
    void runPostSceneUpdates();
    const QVector<CBaseObject*>& getPostSceneList() const { return m_postSceneList; }
    const ObjectTable& getUpdateList() const { return m_updateList; }

    CImageEntity* updateEntity(int width, int height, int depth, const QString& name, const char* pixels);
    CImageEntity* updateEntity(int width, int height, const QString& name, CImageEntity* source);

    void registerDragDropHandler(void* widget, IDragDropHandler* handler);
    void unregisterDragDropHandler(void* widget, IDragDropHandler* handler);

    SProjectOptions* getProjectOptions() override { return &m_projectOptions; }
    QVector<SPropertyOption>* getLayerNames() override { return &m_layerOptions; }
    int getLoadState() const;
    void setLoadState(int state);
    bool isSceneLoaded() const { return getLoadState() == LS_LOADED; }

protected:
    virtual bool registerObjectFactory(CBaseObjectFactory* factory);
    virtual bool unRegisterObjectFactory(CBaseObjectFactory* factory);
    virtual void bindParametersFromOptions();
    virtual void clearObjects();
    virtual void fillTreeView();
    virtual void registerAllFactories();

    // Gives an object whose name is empty or borne by another object a free
    // one (its name, or its type name when empty, then "#n"), so that no
    // registration or child entry replaces another object's.
    void ensureUniqueName(CBaseObject* object);
    // Forgets a dying object everywhere a pointer to it may stay.
    void forgetObject(CBaseObject* object);
    void releaseAlgColorMap();

    CPropertySet m_properties;
    std::map<QString, CPropertyDef> m_definitions; // node-stable: properties point into it
    TProperty<int>* m_loadState = nullptr;
    TProperty<float>* m_updateTime = nullptr;
    unsigned int m_nextTypeId = 0;
    int* m_objectCountCell = nullptr;
    QHash<QString, CBaseSerializer*> m_serializers; // not owned
    CShellSystem* m_shell = nullptr;                 // not owned
    SProjectOptions m_projectOptions;
    CRootPropertySetListener m_globalListener;
    CBaseObject* m_root = nullptr;
    CMultiSel* m_selection = nullptr;
    ObjectTable m_objectsByName;
    QMap<unsigned int, CBaseObject*> m_objectsById;
    ObjectTable m_objectsByType[TypeTableCount];
    ObjectTable m_objectsByTypeId[TypeTableCount];
    ObjectTable m_updateList;
    QVector<CBaseObject*> m_postSceneList;
    QHash<QString, CBaseObjectFactory*> m_factories; // owned
    QMap<void*, IDragDropHandler*> m_dragDropHandlers; // not owned
    void* m_dragWidget = nullptr;
    CViewport* m_viewport = nullptr;
    SAlgColorMap* m_algColorMap = nullptr; // owned
    QVector<QString> m_recentFiles;
    bool m_sceneModified = false;
    QVector<SPropertyOption> m_layerOptions;
};

} // namespace Vesk
