/*
 * Turns objects, custom properties and user data into the XML text of a project file, and reads
 * custom properties back from it. Values go through one pair of methods: getValueString picks the
 * text form by type, and makeValueFromString takes the matching case to rebuild the value. The
 * type number is written beside the text in each Property element, so the two switches must stay
 * in step. An object's block holds its own property map first and its custom properties nested
 * after it. These methods work on their arguments alone and change none of the manager's members.
 */
#include "scene/CObjectManager.h"

#include "core/CBaseObject.h"
#include "core/CBaseObjectFactory.h"
#include "core/CCustomPropertySet.h"
#include "scene/ProjectFileText.h"

#include <QDomElement>
#include <QStringList>

#include <algorithm>

// The object parts of the project file and the text form of typed values.
//
// Reals keep their float exactly: six significant digits when they are
// enough, more when not. Colours, quaternions and matrices are written as
// their components and read back when all of them are there; any other text
// (the empty one included) reads as an invalid colour or the identity.

namespace Vesk {

using ProjectFile::Attributes;
using ProjectFile::elementLine;
using ProjectFile::readReal;
using ProjectFile::realText;

namespace {

// The comma is the separator that readReals and readAllReals split at, so the text of a number
// must not contain one.
QString joinReals(std::initializer_list<float> values)
{
    QStringList parts;
    for (float v : values)
        parts << realText(v);
    return parts.join(QLatin1Char(','));
}

// Components split at commas; those missing read as 0.
QVector<float> readReals(const QString& text, int count)
{
    QVector<float> values(count, 0.0f);
    const QStringList parts = text.split(QLatin1Char(','));
    // Surplus parts are ignored and missing ones keep the 0 from the fill: for a count of 3, "5"
    // gives 5, 0, 0, and "1,2,3,4" gives 1, 2, 3.
    for (int i = 0; i < count && i < parts.size(); ++i)
        values[i] = readReal(parts[i]);
    return values;
}

// Exactly `count` numbers, or nothing.
bool readAllReals(const QString& text, int count, QVector<float>& values)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // split keeps empty parts, so "1,2,3," counts as four and passes this test for a quaternion;
    // the empty last part then fails in toFloat.
    if (parts.size() != count)
        return false;
    values.resize(count);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = parts[i].toFloat(&ok);
        // The numbers read before the bad one are already in values. Callers must ignore the
        // vector when the result is false, as the quaternion and matrix cases do.
        if (!ok)
            return false;
    }
    return true;
}

QString colourText(const QColor& colour)
{
    // Empty text splits into one part in readColour, neither three nor four, so an invalid colour
    // is still invalid after a round trip.
    if (!colour.isValid())
        return QString();
    return QStringLiteral("%1,%2,%3,%4").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

QColor readColour(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return QColor();
    // Alpha starts at 255, so the three-part "10,20,30" reads as an opaque colour; a fourth part
    // overwrites it.
    int c[4] = {0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        c[i] = parts[i].trimmed().toInt(&ok);
        // One bad component refuses the whole colour rather than being clamped: "256,0,0" and
        // "12.5,0,0" both give an invalid one.
        if (!ok || c[i] < 0 || c[i] > 255)
            return QColor();
    }
    return QColor(c[0], c[1], c[2], c[3]);
}

// Takes the elements row by row because the Qt matrix constructors used in makeValueFromString
// expect a row-major array: 9 numbers for N = 3, 16 for N = 4.
template <int N>
QString matrixText(const float* rowMajor)
{
    QStringList parts;
    for (int i = 0; i < N * N; ++i)
        parts << realText(rowMajor[i]);
    return parts.join(QLatin1Char(','));
}

// Gives the value inside the CAny, or a default T when it holds another type; the pointer form of
// any_cast returns null instead of throwing. A PT_INT value that really holds a QString is thus
// written as "0". The reference may point into the argument, so it must not outlive it.
template <typename T>
const T& held(const SPropertyValue& value)
{
    static const T fallback{};
    const T* v = any_cast<T>(&value.value);
    return v ? *v : fallback;
}

} // namespace

QString CObjectManager::getValueString(const SPropertyValue& value)
{
    switch (value.type) {
    case PT_SHORT: return QString::number(held<short>(value));
    case PT_UNSIGNED_SHORT: return QString::number(held<unsigned short>(value));
    case PT_INT: return QString::number(held<int>(value));
    case PT_UNSIGNED_INT: return QString::number(held<unsigned int>(value));
    case PT_LONG: return QString::number(held<long>(value));
    case PT_UNSIGNED_LONG: return QString::number(held<unsigned long>(value));
    case PT_REAL: return realText(held<float>(value));
    case PT_STRING: return held<QString>(value);
    case PT_VECTOR2: {
        const QVector2D& v = held<QVector2D>(value);
        return joinReals({v.x(), v.y()});
    }
    case PT_VECTOR3: {
        const QVector3D& v = held<QVector3D>(value);
        return joinReals({v.x(), v.y(), v.z()});
    }
    case PT_VECTOR4: {
        const QVector4D& v = held<QVector4D>(value);
        return joinReals({v.x(), v.y(), v.z(), v.w()});
    }
    case PT_COLOR: return colourText(held<QColor>(value));
    case PT_BOOL: return held<bool>(value) ? QStringLiteral("1") : QStringLiteral("0");
    case PT_QUATERNION: {
        const QQuaternion& q = held<QQuaternion>(value);
        // The scalar goes first, the order the QQuaternion constructor takes on reading; the
        // identity is "1,0,0,0".
        return joinReals({q.scalar(), q.x(), q.y(), q.z()});
    }
    case PT_MATRIX3: {
        const QMatrix3x3& m = held<QMatrix3x3>(value);
        // Qt stores matrices column by column, so a plain copy of its data would write the
        // transpose. Row 1, column 2 goes to index 5 here but lies at index 7 in Qt's own storage.
        float rows[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rows[r * 3 + c] = m(r, c);
        return matrixText<3>(rows);
    }
    case PT_MATRIX4: {
        const QMatrix4x4& m = held<QMatrix4x4>(value);
        float rows[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                rows[r * 4 + c] = m(r, c);
        return matrixText<4>(rows);
    }
    case PT_POINTF: {
        const QPointF& p = held<QPointF>(value);
        // QPointF normally holds doubles; they are narrowed to float, so digits beyond float
        // precision do not reach the file.
        return joinReals({static_cast<float>(p.x()), static_cast<float>(p.y())});
    }
    // A type with no case here loses its value: the text is empty, and makeValueFromString returns
    // the same type with an empty CAny.
    default: return QString();
    }
}

SPropertyValue CObjectManager::makeValueFromString(const QString& text, EPropertyType type)
{
    // Integer text that does not parse or does not fit becomes 0, as Qt's conversions return:
    // "abc" is 0, and so is "70000" as PT_SHORT.
    switch (type) {
    // The C++ type put into the CAny must be exactly the one getValueString asks held for. An int
    // stored under PT_SHORT would be written back as 0.
    case PT_SHORT: return SPropertyValue(type, CAny(text.toShort()));
    case PT_UNSIGNED_SHORT: return SPropertyValue(type, CAny(text.toUShort()));
    case PT_INT: return SPropertyValue(type, CAny(text.toInt()));
    case PT_UNSIGNED_INT: return SPropertyValue(type, CAny(text.toUInt()));
    case PT_LONG: return SPropertyValue(type, CAny(text.toLong()));
    case PT_UNSIGNED_LONG: return SPropertyValue(type, CAny(text.toULong()));
    case PT_REAL: return SPropertyValue(type, CAny(readReal(text)));
    case PT_STRING: return SPropertyValue(type, CAny(text));
    case PT_VECTOR2: {
        const QVector<float> v = readReals(text, 2);
        return SPropertyValue(type, CAny(QVector2D(v[0], v[1])));
    }
    case PT_VECTOR3: {
        const QVector<float> v = readReals(text, 3);
        return SPropertyValue(type, CAny(QVector3D(v[0], v[1], v[2])));
    }
    case PT_VECTOR4: {
        const QVector<float> v = readReals(text, 4);
        return SPropertyValue(type, CAny(QVector4D(v[0], v[1], v[2], v[3])));
    }
    case PT_COLOR: return SPropertyValue(type, CAny(readColour(text)));
    // Only a non-zero number is true, so the word "true" reads as false.
    case PT_BOOL: return SPropertyValue(type, CAny(text.toInt() != 0));
    case PT_QUATERNION: {
        QVector<float> v;
        // Unlike the vectors, missing parts are not filled with 0, because a quaternion of zeros
        // is not a rotation.
        const QQuaternion q = readAllReals(text, 4, v) ? QQuaternion(v[0], v[1], v[2], v[3]) : QQuaternion();
        return SPropertyValue(type, CAny(q));
    }
    case PT_MATRIX3: {
        QVector<float> v;
        const QMatrix3x3 m = readAllReals(text, 9, v) ? QMatrix3x3(v.constData()) : QMatrix3x3();
        return SPropertyValue(type, CAny(m));
    }
    case PT_MATRIX4: {
        QVector<float> v;
        const QMatrix4x4 m = readAllReals(text, 16, v) ? QMatrix4x4(v.constData()) : QMatrix4x4();
        return SPropertyValue(type, CAny(m));
    }
    case PT_POINTF: {
        const QVector<float> v = readReals(text, 2);
        return SPropertyValue(type, CAny(QPointF(v[0], v[1])));
    }
    default: return SPropertyValue(type, CAny());
    }
}

QString CObjectManager::getObjectSaveString(CBaseObject* object, int indentation, bool withId, bool withParent)
{
    if (!object)
        return QString();
    Attributes header;
    if (withId)
        header.append({QStringLiteral("object_id"), QString::number(object->getObjectID())});
    header.append({QStringLiteral("name"), object->getName()});
    header.append({QStringLiteral("typename"), object->getTypeName()});
    if (withParent) {
        // A parent without a name is treated like no parent, and the attribute is left out.
        const CBaseObject* parent = object->getParent();
        const QString parentName = parent ? parent->getName() : QString();
        if (!parentName.isEmpty())
            header.append({QStringLiteral("parentnode"), parentName});
    }

    // The Object element is a container: its end tag goes on a line of its own.
    const QString indent(indentation, QLatin1Char(' '));
    QString block = elementLine(indentation, QStringLiteral("Object"), header);
    // Cuts the closing tag and newline, ten characters, off the finished element so that the
    // children can follow the opening tag. This relies on elementLine writing a separate end tag
    // even for an empty element; a self-closed one would lose part of its attributes here.
    block.chop(QStringLiteral("</Object>\n").size());
    block += QLatin1Char('\n');

    PropertyValueMap values;
    object->getPropertyMap(values);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // These three belong to the header. With withId false the id is therefore not written at
        // all.
        if (it.key() == QLatin1String("name") || it.key() == QLatin1String("typename")
            || it.key() == QLatin1String("object_id"))
            continue;
        block += elementLine(indentation + 2, QStringLiteral("Property"),
                             {{QStringLiteral("id"), it.key()},
                              {QStringLiteral("type"), QString::number(it.value().type)},
                              {QStringLiteral("value"), getValueString(it.value())}});
    }
    block += getCustomPropertySaveString(object->getCustomProperties(), indentation + 2);
    block += indent + QLatin1String("</Object>\n");
    return block;
}

QString CObjectManager::getCustomPropertySaveString(CCustomPropertySet* set, int indentation)
{
    // Only a null set gives no text. An empty one still gets its CustomProperties element, whereas
    // getUserDataSaveString leaves out an empty set.
    if (!set)
        return QString();
    const QString indent(indentation, QLatin1Char(' '));
    QString block = indent + QLatin1String("<CustomProperties>\n");
    const QVector<IPropertyBase*> properties = set->getPropertyVector();
    for (IPropertyBase* property : properties) {
        const EPropertyType type = property->getType();
        Attributes attributes{{QStringLiteral("id"), property->getName()},
                              {QStringLiteral("type"), QString::number(type)},
                              {QStringLiteral("value"), getValueString(SPropertyValue(type, property->getAnyValue()))}};
        const CPropertyDef* def = property->getDefinition();
        if (def) {
            static const char* const defaults[] = {"X", "Y", "Z", "W"};
            // Types other than the vectors have no named fields: the count is 0, the loop does not
            // run and no "fields" attribute is written.
            const int fieldCount = type == PT_VECTOR2 ? 2 : type == PT_VECTOR3 ? 3 : type == PT_VECTOR4 ? 4 : 0;
            bool ownNames = false;
            QStringList names;
            for (int i = 0; i < fieldCount; ++i) {
                names << def->getFieldName(i);
                // One name unlike its default is enough to write them all, since the reader
                // assigns names by position: X, Y and Depth give "X;Y;Depth".
                ownNames = ownNames || def->getFieldName(i) != QLatin1String(defaults[i]);
            }
            if (ownNames)
                attributes.append({QStringLiteral("fields"), names.join(QLatin1Char(';'))});
            // Text and value alternate, each ended by a semicolon, so two options may read
            // "Low;0;High;1;". The values use the property's own type.
            if (const QVector<SPropertyOption>* options = def->getOptions()) {
                QString text;
                for (const SPropertyOption& option : *options)
                    text += option.text + QLatin1Char(';')
                        + getValueString(SPropertyValue(type, option.value)) + QLatin1Char(';');
                attributes.append({QStringLiteral("options"), text});
            }
        }
        block += elementLine(indentation + 2, QStringLiteral("Property"), attributes);
    }
    block += indent + QLatin1String("</CustomProperties>\n");
    return block;
}

QString CObjectManager::getUserDataSaveString(CCustomPropertySet* set, int indentation)
{
    if (!set || set->isEmpty())
        return QString();
    const QString indent(indentation, QLatin1Char(' '));
    QString block = indent + QLatin1String("<UserData>\n");
    const QVector<IPropertyBase*> properties = set->getPropertyVector();
    for (IPropertyBase* property : properties) {
        const EPropertyType type = property->getType();
        // The attributes here are "name" and "data", not the "id" and "value" that
        // readCustomPropertySet looks for, so that method is no reader for this block.
        block += elementLine(indentation + 2, QStringLiteral("Property"),
                             {{QStringLiteral("type"), QString::number(type)},
                              {QStringLiteral("name"), property->getName()},
                              {QStringLiteral("data"), getValueString(SPropertyValue(type, property->getAnyValue()))}});
    }
    block += indent + QLatin1String("</UserData>\n");
    return block;
}

void CObjectManager::readCustomPropertySet(QDomElement element, CCustomPropertySet* set)
{
    if (!set)
        return;
    for (QDomElement child = element.firstChildElement(QStringLiteral("Property")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Property"))) {
        const QString id = child.attribute(QStringLiteral("id"));
        const EPropertyType type = ProjectFile::propertyType(child.attribute(QStringLiteral("type")).toInt());
        const QString fields = child.attribute(QStringLiteral("fields"));
        const QString options = child.attribute(QStringLiteral("options"));

        CPropertyDef* def = set->addProperty(id, makeValueFromString(child.attribute(QStringLiteral("value")), type));
        if (!def)
            continue; // a name already held or a type a custom set cannot make

        if (!fields.isEmpty()) {
            const QStringList names = fields.split(QLatin1Char(';'));
            // At most four names are taken, as many as the largest vector has components.
            for (int i = 0; i < names.size() && i < 4; ++i)
                def->setFieldName(i, names[i]);
        }
        const QStringList parts = options.split(QLatin1Char(';'));
        // A missing attribute splits into a single empty part and leaves the definition's options
        // alone. "Low;0;High;1;" splits into five; the loop takes the pairs at 0 and 2 and stops
        // at 4, where no partner follows.
        if (parts.size() > 1) {
            // The custom set owns its definitions' option lists.
            auto* list = new QVector<SPropertyOption>();
            for (int i = 0; i + 1 < parts.size(); i += 2)
                list->append(SPropertyOption(parts[i], makeValueFromString(parts[i + 1], type).value));
            // Freed before setOptions replaces the pointer; deleting null does nothing when the
            // definition had no list.
            delete def->getOptions();
            def->setOptions(list);
        }
    }
}

} // namespace Vesk
