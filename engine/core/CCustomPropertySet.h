#pragma once

// Properties added to an object at run time by name and type. The set owns
// their definitions (and each definition's option list); properties point at
// the stored definitions, so the definition map keeps node addresses stable.
// Custom properties have no owner setter and track changes.
//
// Only ten value types can be custom: int, float, QString, QVector2D,
// QVector3D, QVector4D, QColor, bool, QQuaternion and QPointF.
// Not thread-safe.

#include "core/CPropertySet.h"
#include "core/VeskExport.h"

#include <map>

namespace Vesk {

class VESK_EXPORT CCustomPropertySet : public CPropertySet {
public:
    explicit CCustomPropertySet(CBaseObject* owner);
    ~CCustomPropertySet() override;

    using CPropertySet::addProperty;
    using CPropertySet::removeProperty;

    // A new property with its type's start value; null when the name is held
    // or the type cannot be custom.
    CPropertyDef* addProperty(const QString& name, EPropertyType type);
    // As above, then the value (read as its own type) is stored raw before
    // the property joins the set.
    CPropertyDef* addProperty(const QString& name, SPropertyValue value);

    // Removes the property and its definition.
    void removeProperty(const QString& name) override;
    // Renames keeping value, connections and place; refused (with a warning)
    // when another property holds the new name.
    virtual void changePropertyName(QString oldName, const QString& newName);
    // Replaces the property by a fresh one of the new type at the same place.
    virtual void changePropertyType(QString name, EPropertyType type);

    // Copies this set's properties and values into `target`.
    void cloneSet(CCustomPropertySet& target);
    // Replaces this set's contents by copies of `source`'s.
    void initFromSet(CCustomPropertySet& source);
    // Adds copies of the properties of `source` whose names this set lacks.
    void addFromSet(CCustomPropertySet& source);

    CPropertyDef* getCustomDefinition(const QString& name);

private:
    CPropertyDef* storeDefinition(const QString& name, EPropertyType type);
    void eraseDefinition(const QString& name);
    void copyFrom(CCustomPropertySet& source, bool onlyMissing);

    std::map<QString, CPropertyDef> m_definitions;
};

} // namespace Vesk
