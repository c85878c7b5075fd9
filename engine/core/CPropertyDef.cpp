/*
 * Implements the parts of a property definition that need range checks or fixed tables: the
 * starting labels, access to the four component labels by index, and the text for each value type.
 */
#include "core/CPropertyDef.h"

namespace Vesk {

CPropertyDef::CPropertyDef(const QString& name, const QString& displayName, const QString& description,
                           EPropertyType type, bool canRead, bool canWrite, bool trackChanges)
    : m_name(name)
    , m_displayName(displayName)
    , m_description(description)
    , m_type(type)
    , m_canRead(canRead)
    , m_canWrite(canWrite)
    , m_trackChanges(trackChanges)
    , m_fieldNames{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("W")}
{
}

const QString& CPropertyDef::getFieldName(int index) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const QString none;
    return index >= 0 && index < 4 ? m_fieldNames[index] : none;
}

void CPropertyDef::setFieldName(int index, const QString& name)
{
    if (index >= 0 && index < 4)
        m_fieldNames[index] = name;
}

void CPropertyDef::setFieldNames(const QString& x, const QString& y, const QString& z, const QString& w)
{
    m_fieldNames[0] = x;
    m_fieldNames[1] = y;
    m_fieldNames[2] = z;
    m_fieldNames[3] = w;
}

// The number of the type is the index into the table, so the texts must stand in the order of
// EPropertyType. A type added in the middle of the enumeration needs its text at the same place,
// or all later types get the wrong one.
const QString& CPropertyDef::getTypeName(EPropertyType type)
{
    // Built once, on first use; lives until the library unloads.
    static const QString names[PT_COUNT] = {
        QStringLiteral("short"),      QStringLiteral("unsigned short"), QStringLiteral("int"),
        QStringLiteral("unsigned int"), QStringLiteral("long"),         QStringLiteral("unsigned long"),
        QStringLiteral("Real"),       QStringLiteral("String"),         QStringLiteral("QVector2D"),
        QStringLiteral("QVector3D"),  QStringLiteral("QVector4D"),      QStringLiteral("QColor"),
        QStringLiteral("bool"),       QStringLiteral("QQuaternion"),    QStringLiteral("QMatrix3x3"),
        QStringLiteral("QMatrix4x4"), QStringLiteral("QPointF")};
    static const QString unknown = QStringLiteral("unknown");
    // PT_COUNT is already one past the last text, so it yields "unknown", as negative numbers do.
    return type >= 0 && type < PT_COUNT ? names[type] : unknown;
}

} // namespace Vesk
