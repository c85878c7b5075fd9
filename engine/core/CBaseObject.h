#pragma once

// The base of every scene object: eighteen base properties with owner setters
// that may veto changes, the type's own properties and run-time custom
// properties (two property sets), named children in the order they were added,
// and a work chain (children, post script, post-work object).
//
// Objects are made and destroyed only by the factory of their type, which
// hands them their property definitions; the object manager registers them.
// An object reaches its scene through the interfaces of core/IObjectHost.h,
// core/IObjectRegistry.h and core/ISceneTree.h, taken from its engine root
// when it is made.
// Not thread-safe: an object belongs to one engine instance and is used by one
// thread at a time.

#include "core/CCustomPropertySet.h"
#include "core/CObjectChildren.h"
#include "core/CParentObjectProperty.h"
#include "core/CPropertySet.h"
#include "core/CVeskElement.h"
#include "core/TProperty.h"
#include "core/VeskExport.h"

#include <QPointF>
#include <QString>
#include <QVector>

namespace Vesk {

class CBase;
class CBaseObjectFactory;
class CObjectManager;
class CShellSystem;
class IObjectRegistry;
class ISceneTree;

// The coarse class of an object type number.
enum EObjectType {
    OT_SYSTEM = 0,        // object types 0 to 9: the scene root, the selection
    OT_SCENE = 10,        // 10 to 99: viewports, nodes, entities, algorithm nodes
    OT_EXTENSION = 100,   // 100 to 127
    OT_OUT_OF_RANGE = 128 // 128 and above
};

// One entry of an object's list of related objects.
struct VESK_EXPORT SContextObject {
    enum { Input = 1, Output = 2 };

    int kind = 0;
    CBaseObject* object = nullptr;
    QString text; // "input image entity" ...

    SContextObject() = default;
    SContextObject(int k, CBaseObject* o, const QString& t) : kind(k), object(o), text(t) {}
};

class VESK_EXPORT CBaseObject : public CVeskElement {
    friend class CBaseObjectFactory;

public:
    // Tree text colours (0xBBGGRR as the host's tree expects them).
    static constexpr unsigned int ColourLoadedLocked = 0xFF;
    static constexpr unsigned int ColourLoaded = 0;
    static constexpr unsigned int ColourLocked = 0x8080FF;
    static constexpr unsigned int ColourUnloaded = 0x808080;

    // Objects own two property sets and are shared by pointer everywhere.
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    virtual void* getHandle();
    // The property set's value map without parent, selected, modified, loaded,
    // destroyed, highlighted and "__flag_" keys: what a project file stores
    // and what a clone starts from.
    virtual void getPropertyMap(PropertyValueMap& values);
    // Derived classes first make and add their own properties, then call this
    // to apply the creation values raw.
    virtual void createProperties(PropertyValueMap& values);
    virtual bool update(float time);
    virtual bool onPostSceneUpdate();
    // Runs the children (when work is enabled), the post script and the
    // post-work object. A chain that comes back to an object whose work is
    // running stops there with a warning.
    // Failures travel up the chain: afterwards an object whose own
    // last_error_code is 0 takes the first negative code, with its message,
    // of the children and the post-work object that ran, skipping those whose
    // work is switched off. The start of a chain thus tells of every link.
    virtual void work(bool flag);
    virtual void enableWork(bool enable);
    virtual bool canWork() const;
    virtual bool load(bool flag);
    virtual bool unload();
    virtual void onSave(bool flag);
    virtual void prepareBeforePresentProperties();
    virtual bool getPropertyContextMenu(QString propertyName, QVector<QString>& entries);
    virtual void onPropertyContextMenu(QString propertyName, int entry);
    virtual bool getObjectContextMenu(QVector<QString>& entries);
    virtual bool isIgnoreDefaultObjectContextMenu() const;
    virtual void onObjectContextMenu(int entry);
    // Callers read the list, not the result.
    virtual bool getContextObjectList(QVector<SContextObject>& list);
    virtual void onContextObjectList(const QVector<CBaseObject*>& objects);
    virtual bool isSerializable();
    virtual bool canBeAddedToTreeItem();
    virtual void onPropertySelected(QString propertyName);

    QString getName() const;
    void setName(const QString& name);
    CBaseObject* getParent() const;
    // Refused, with a warning, when the object would become its own ancestor.
    void setParent(CBaseObject* parent);
    int getLayer() const;
    void setLayer(int layer);
    bool getLocked() const;
    void setLocked(bool locked);
    bool isLoaded() const;
    void setLoaded(bool loaded);
    bool getSelected() const;
    void setSelected(bool selected);
    bool isHighlighted() const;
    void setHighlighted(bool highlighted);
    bool isModified() const;
    void setModified(bool modified);
    QPointF getPipelinePos() const;
    void setPipelinePos(const QPointF& position);
    unsigned int getObjectID() const;
    // Stored raw: no veto, no signal.
    void setObjectID(unsigned int id);
    // Copies last_error_msg into `message` when it is not null; returns
    // last_error_code (0 means success).
    int getLastError(QString* message) const;
    unsigned int getTextColourInt() const;

    CPropertySet* getProperties() { return &m_properties; }
    CCustomPropertySet* getCustomProperties() { return &m_customProperties; }
    IPropertyBase* getProperty(const QString& name) const { return m_properties.getProperty(name); }
    bool hasProperty(const QString& name) const { return m_properties.hasProperty(name); }
    // Only tell whether the name is free among the custom properties; add nothing.
    bool addCustomProperty(QString name, QString type);
    bool addCustomProperty(QString type, QString name, QString value);
    bool deleteCustomProperty(QString name);

    const CObjectChildren& getChildren() const { return m_children; }
    void addChild(CBaseObject* child);
    void removeChild(QString name);
    CBaseObject* findChild(QString name, bool recursive);
    // This object's name when objectType is 0 or its own type, then the same
    // for every descendant, depth first.
    void getNameList(QVector<QString>& names, unsigned int objectType);
    // Detaches from the parent (when asked) and hands the object to its
    // factory, which deletes it. The object must not be used afterwards.
    void destroy(bool detach);
    void destroyAllChildren();
    void loadAllChildren(bool flag);
    void unloadAllChildren();

    unsigned int getObjectType() const;
    unsigned int getTypeID() const;
    QString getTypeName() const;
    QString getTypeDisplayName() const;
    CBaseObjectFactory* getFactoryDynamic() const { return m_factory; }
    EObjectType getBasicObjectType() const;
    bool supports(unsigned int capabilities) const;

    void setSceneTreeItemHandle(void* handle) { m_sceneTreeItem = handle; }
    void* getSceneTreeItemHandle() const { return m_sceneTreeItem; }
    void setLayerTreeItemHandle(void* handle) { m_layerTreeItem = handle; }
    void* getLayerTreeItemHandle() const { return m_layerTreeItem; }

    CObjectManager* getObjectManager() const { return m_objectManager; }
    CShellSystem* getShellSystem() const { return m_shellSystem; }
    bool isWorkRunning() const { return m_workRunning; }

protected:
    // Only factories make objects.
    CBaseObject(CBase* base, CBaseObjectFactory* factory);
    // Sets destroyed, gives back the id and deletes the properties. Children
    // are neither destroyed nor detached here; the factory does that.
    ~CBaseObject() override;

    virtual void setParentImpl(CBaseObject* oldParent, CBaseObject* newParent);
    virtual bool setNameImpl(QString name);
    virtual bool setLayerImpl(unsigned int layer);
    virtual bool setHighlightedImpl(bool highlighted);
    virtual void setSelectedImpl(bool selected);

    // Makes a typed property over the factory's definition of that name and
    // adds it to this object's set; null when the factory has no such
    // definition. The setter, when given, is copied into the property.
    template <typename T>
    TProperty<T>* createProperty(const char* name, const T& start, const TPropertySetter<T>* setter = nullptr)
    {
        CPropertyDef* def = ownPropertyDefinition(name);
        if (!def)
            return nullptr;
        auto* property = new TProperty<T>(def, start, setter);
        m_properties.addProperty(property);
        return property;
    }
    template <typename T>
    TProperty<T>* createProperty(const char* name, const T& start, const TPropertySetter<T>& setter)
    {
        return createProperty<T>(name, start, &setter);
    }
    CPropertyDef* ownPropertyDefinition(const char* name) const;

    // Owner setters of the base properties.
    bool _setParent(IPropertyBase* property, const unsigned long& value);
    bool _setName(IPropertyBase* property, const QString& value);
    bool _setLayer(IPropertyBase* property, const int& value);
    bool _setLoaded(IPropertyBase* property, const bool& value);
    bool _setSelected(IPropertyBase* property, const bool& value);
    bool _setHighlighted(IPropertyBase* property, const bool& value);
    bool _setLocked(IPropertyBase* property, const bool& value);
    bool _setModified(IPropertyBase* property, const bool& value);
    bool _setEnableWork(IPropertyBase* property, const bool& value);
    bool _setPostWorkObjectName(IPropertyBase* property, const QString& value);

    // Forwarders to the object manager with this object and its current name.
    void registerObjectName();
    void unregisterObjectName();
    void registerForUpdates();
    void unregisterForUpdates();
    void registerForPostSceneUpdates();

    // A warning on the engine log (Qt's warning channel without one).
    void logWarning(const QString& text) const;
    // Sets last_error_msg; derived nodes report failures of their work so.
    void setLastErrorMessage(const QString& message);
    // Sets last_error_code and last_error_msg (through setValue, so both
    // changes are announced).
    void setLastError(int code, const QString& message);

    // The scene as its concrete classes, for derived objects above the
    // object model, and as the interfaces the object model itself calls: the
    // same two objects, taken from the engine root when the object is made.
    // Not owned.
    CShellSystem* m_shellSystem = nullptr;
    CObjectManager* m_objectManager = nullptr;
    ISceneTree* m_sceneTree = nullptr;
    IObjectRegistry* m_registry = nullptr;
    CBaseObjectFactory* m_factory = nullptr;
    CObjectChildren m_children;
    CCustomPropertySet m_customProperties;
    CPropertySet m_properties;
    void* m_sceneTreeItem = nullptr;
    void* m_layerTreeItem = nullptr;

    CParentObjectProperty* m_parentProperty = nullptr;
    TProperty<unsigned int>* m_objectIdProperty = nullptr;
    TProperty<QString>* m_nameProperty = nullptr;
    TProperty<int>* m_layerProperty = nullptr;
    TProperty<bool>* m_lockedProperty = nullptr;
    TProperty<bool>* m_loadedProperty = nullptr;
    TProperty<bool>* m_selectedProperty = nullptr;
    TProperty<bool>* m_highlightedProperty = nullptr;
    TProperty<bool>* m_enableWorkProperty = nullptr;
    TProperty<QPointF>* m_pipelinePosProperty = nullptr;
    TProperty<bool>* m_modifiedProperty = nullptr;
    TProperty<QString>* m_postScriptProperty = nullptr;
    TProperty<QString>* m_preScriptProperty = nullptr;
    TProperty<QString>* m_lastErrorMsgProperty = nullptr;
    TProperty<int>* m_lastErrorCodeProperty = nullptr;
    TProperty<QString>* m_postWorkObjectProperty = nullptr;

private:
    // The end of work: takes the first failure of `ran` when this object has
    // none of its own.
    void takeChainFailure(const QVector<CBaseObject*>& ran);

    bool m_workRunning = false;
};

} // namespace Vesk
