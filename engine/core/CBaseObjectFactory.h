#pragma once

// The factory of one object type: the type's description (names, object type
// number, icon, capabilities, placement flags), the property definitions its
// objects receive, a count of its live objects, and two option lists many
// properties offer as choices (the names of all scene objects, and of all
// image entities). This base class is also the factory of the scene root
// (type "Base"); every other factory derives from it.
//
// Objects point at the definitions held here, so a factory outlives every
// object it made. Not thread-safe: a factory belongs to one engine instance.

#include "core/CPropertyDef.h"
#include "core/CPropertySet.h"
#include "core/CSignalConnection.h"
#include "core/CVeskElement.h"
#include "core/VeskExport.h"

#include <QString>
#include <QVector>

#include <map>

namespace Vesk {

class CBase;
class CBaseObject;
class CObjectManager;
class IObjectRegistry;

class VESK_EXPORT CBaseObjectFactory : public CVeskElement {
public:
    // Definitions by name. Node-based so that a definition keeps its address
    // for as long as the factory lives, whatever is added later.
    using DefinitionMap = std::map<QString, CPropertyDef>;

    // Capability bit tested before an object may be deleted from the selection.
    static constexpr unsigned int CapabilityDeletable = 0x20;
    static constexpr unsigned int ImageEntityObjectType = 14;

    // `param` is handed on by duplicate and not kept.
    CBaseObjectFactory(CBase* base, void* param);
    ~CBaseObjectFactory() override;

    CBaseObjectFactory(const CBaseObjectFactory&) = delete;
    CBaseObjectFactory& operator=(const CBaseObjectFactory&) = delete;

    virtual void init();
    // A new factory of the same class over the same engine root, with this
    // factory's type id.
    virtual CBaseObjectFactory* duplicate(void* param);
    // Makes an object and applies `values` raw. The base factory stores no
    // parent; derived factories store the one `parent` points at.
    virtual CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values);
    // Creates from the source's property map with "init" added, so the clone
    // neither keeps the source's parent nor its selection, load or
    // modification state.
    virtual CBaseObject* cloneObject(CBaseObject** parent, CBaseObject* source);
    // Unloads, destroys the children, unregisters the name and deletes.
    virtual void destroyObject(CBaseObject* object);
    virtual bool canInstantiate();
    virtual QString getPlaceHolderName();
    virtual void prepareProjectResources();
    virtual void onObjectCreated(CBaseObject* object);
    // Rebuilds both option lists from the object manager's tables, sorted by
    // text with "NONE" in its sorted place.
    virtual void onUpdateObjectNames();

    // Returns the stored definition of that name; an existing one is returned
    // unchanged (the other arguments are then ignored).
    CPropertyDef* addPropertyDefinition(const QString& name, const QString& displayName,
                                        const QString& description, EPropertyType type, bool canRead,
                                        bool canWrite, bool trackChanges);
    DefinitionMap& getPropertyDefinitions() { return m_definitions; }
    CPropertyDef* findPropertyDefinition(const QString& name);

    // prefix + "#" + the first n from `first` that no object is named with.
    QString createUniqueID(const QString& prefix, int first);

    QString getObjectDirectory() const;
    void setObjectDirectory(const QString& directory);

    unsigned int getTypeID() const { return m_typeId; }
    void setTypeID(unsigned int id) { m_typeId = id; }
    const QString& getTypeName() const { return m_typeName; }
    const QString& getTypeDisplayName() const { return m_typeDisplayName; }
    const QString& getIcon() const { return m_icon; }
    unsigned int getObjectType() const { return m_objectType; }
    unsigned int getCapabilities() const { return m_capabilities; }
    bool isAddToObjectList() const { return m_addToObjectList; }
    bool isRequirePlacement() const { return m_requirePlacement; }
    int getInstanceCount() const { return m_instanceCount; }
    void setInstanceCount(int count) { m_instanceCount = count; }

    QVector<SPropertyOption>* getObjectNameOptions() { return &m_objectNameOptions; }
    QVector<SPropertyOption>* getEntityNameOptions() { return &m_entityNameOptions; }
    CObjectManager* getObjectManager() const { return m_objectManager; }

protected:
    // Receives every change of the object manager's load state.
    virtual void onSceneLoadStateChange(const IPropertyBase* sender, CAny value);

    // Stores the parent link of a fresh object raw (no children entry, no
    // signal); the object manager adds the child.
    static void storeParent(CBaseObject* object, CBaseObject* parent);

    CSignalScopedConnection m_loadStateConnection;
    QVector<SPropertyOption> m_objectNameOptions;
    QVector<SPropertyOption> m_entityNameOptions;
    // The engine root's object manager when the factory was made, as its
    // class and as the registry interface the object model calls. Not owned.
    CObjectManager* m_objectManager = nullptr;
    IObjectRegistry* m_registry = nullptr;
    unsigned int m_typeId = 0;
    QString m_typeName;
    QString m_typeDisplayName;
    unsigned int m_objectType = 0;
    bool m_addToObjectList = false;
    bool m_requirePlacement = false;
    QString m_icon;
    unsigned int m_capabilities = 0;
    int m_instanceCount = 0;
    DefinitionMap m_definitions;

private:
    static void loadStateReceiver(void* object, const IPropertyBase* sender, CAny value);
};

} // namespace Vesk
