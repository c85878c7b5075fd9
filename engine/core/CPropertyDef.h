#pragma once

// The definition of one property, shared by every object of a type: name,
// words for the user, value type, access flags, change tracking, an optional
// list of allowed values and the labels of up to four components.
// A plain value type; not thread-safe.

#include "core/CAny.h"
#include "core/VeskExport.h"

#include <QString>
#include <QVector>

namespace Vesk {

// One allowed value of an enumerated property.
struct VESK_EXPORT SPropertyOption {
    QString text;
    CAny value;

    SPropertyOption() = default;
    SPropertyOption(const QString& t, const CAny& v) : text(t), value(v) {}
};

class VESK_EXPORT CPropertyDef {
public:
    CPropertyDef(const QString& name, const QString& displayName, const QString& description,
                 EPropertyType type, bool canRead, bool canWrite, bool trackChanges);
    CPropertyDef(const CPropertyDef&) = default;
    CPropertyDef& operator=(const CPropertyDef&) = default;
    virtual ~CPropertyDef() = default;

    const QString& getName() const { return m_name; }
    const QString& getDisplayName() const { return m_displayName; }
    const QString& getDescription() const { return m_description; }
    EPropertyType getType() const { return m_type; }

    bool canRead() const { return m_canRead; }
    bool canWrite() const { return m_canWrite; }
    void setAccess(bool canRead, bool canWrite)
    {
        m_canRead = canRead;
        m_canWrite = canWrite;
    }

    bool getTrackChanges() const { return m_trackChanges; }
    void setTrackChanges(bool track) { m_trackChanges = track; }

    // The options list is not owned: whoever sets it keeps it alive for as long
    // as the definition (or any copy of it) is used.
    const QVector<SPropertyOption>* getOptions() const { return m_options; }
    void setOptions(QVector<SPropertyOption>* options) { m_options = options; }

    // Indices outside 0..3 read as an empty text and are ignored on writing.
    const QString& getFieldName(int index) const;
    void setFieldName(int index, const QString& name);
    void setFieldNames(const QString& x, const QString& y, const QString& z, const QString& w);

    static const QString& getTypeName(EPropertyType type);

    static EPropertyType getTypeForValue(const short&) { return PT_SHORT; }
    static EPropertyType getTypeForValue(const unsigned short&) { return PT_UNSIGNED_SHORT; }
    static EPropertyType getTypeForValue(const int&) { return PT_INT; }
    static EPropertyType getTypeForValue(const unsigned int&) { return PT_UNSIGNED_INT; }
    static EPropertyType getTypeForValue(const long&) { return PT_LONG; }
    static EPropertyType getTypeForValue(const unsigned long&) { return PT_UNSIGNED_LONG; }
    static EPropertyType getTypeForValue(const float&) { return PT_REAL; }
    static EPropertyType getTypeForValue(const QString&) { return PT_STRING; }
    static EPropertyType getTypeForValue(const QVector2D&) { return PT_VECTOR2; }
    static EPropertyType getTypeForValue(const QVector3D&) { return PT_VECTOR3; }
    static EPropertyType getTypeForValue(const QVector4D&) { return PT_VECTOR4; }
    static EPropertyType getTypeForValue(const QColor&) { return PT_COLOR; }
    static EPropertyType getTypeForValue(const bool&) { return PT_BOOL; }
    static EPropertyType getTypeForValue(const QQuaternion&) { return PT_QUATERNION; }
    static EPropertyType getTypeForValue(const QMatrix3x3&) { return PT_MATRIX3; }
    static EPropertyType getTypeForValue(const QMatrix4x4&) { return PT_MATRIX4; }
    static EPropertyType getTypeForValue(const QPointF&) { return PT_POINTF; }

protected:
    CPropertyDef() = default;

private:
    QString m_name;
    QString m_displayName;
    QString m_description;
    EPropertyType m_type = PT_STRING;
    bool m_canRead = false;
    bool m_canWrite = false;
    bool m_trackChanges = false;
    QVector<SPropertyOption>* m_options = nullptr;
    QString m_fieldNames[4];
};

} // namespace Vesk
