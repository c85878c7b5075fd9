/*
 * Checks the value side of the property system: what CAny stores and gives back, how values and
 * definitions copy, and how C++ types map to EPropertyType and its names. A by-value any_cast that
 * fails still returns, with a default value and a message, so the tests hold a MessageCapture
 * while they cast wrongly. The pointer form answers with null instead.
 */
#include "core/CAny.h"
#include "core/CPropertyDef.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

using namespace Vesk;

TEST(AnyCast, ExactTypeOnlyWithReport)
{
    CAny five(5);
    EXPECT_EQ(any_cast<int>(five), 5);

    MessageCapture capture;
    // The value 5 would fit, but no conversion is tried: any type other than the stored one gives
    // the default, here 0.
    EXPECT_EQ(any_cast<unsigned int>(five), 0u);
    ASSERT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(capture.messages().front(), "Vesk::any_cast:Bad cast from type 'int' to 'unsigned int'");
    EXPECT_EQ(any_cast<long>(five), 0L);
    EXPECT_EQ(any_cast<long>(&five), nullptr);
}

TEST(AnyCast, EmptyGivesDefaultsAndNamesVoid)
{
    CAny empty;
    MessageCapture capture;
    EXPECT_EQ(any_cast<int>(empty), 0);
    EXPECT_FALSE(any_cast<bool>(empty));
    EXPECT_TRUE(any_cast<QString>(empty).isEmpty());
    EXPECT_FALSE(any_cast<QColor>(empty).isValid());
    EXPECT_TRUE(any_cast<QQuaternion>(empty).isIdentity());
    EXPECT_TRUE(any_cast<QMatrix4x4>(empty).isIdentity());
    EXPECT_EQ(any_cast<QPointF>(empty), QPointF());
    // One message for each of the seven failed casts above, whatever the requested type.
    ASSERT_EQ(capture.messages().size(), 7);
    EXPECT_TRUE(capture.messages().front().startsWith("Vesk::any_cast:Bad cast from type 'void' to 'int'"));
    // The cast on the argument selects the pointer form; a null pointer gives null back.
    EXPECT_EQ(any_cast<int>(static_cast<const CAny*>(nullptr)), nullptr);
}

TEST(Any, CopiesAreDeepAndSelfAssignmentKeepsValue)
{
    CAny a(QString("first"));
    CAny b(a);
    b = CAny(QString("second"));
    EXPECT_EQ(any_cast<QString>(a), "first");
    EXPECT_EQ(any_cast<QString>(b), "second");

    CAny& alias = a;
    // An assignment that dropped the old content before copying would lose "first" here.
    a = alias;
    EXPECT_EQ(any_cast<QString>(a), "first");

    CAny empty;
    a = empty;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.type(), typeid(void));
}

TEST(PropertyValue, CopyOwnsItsValue)
{
    auto* first = new SPropertyValue(PT_VECTOR3, CAny(QVector3D(1, 2, 3)));
    SPropertyValue second(*first);
    // The original goes before the copy is read, so a copy that shared its storage would be caught
    // here.
    delete first;
    EXPECT_EQ(second.type, PT_VECTOR3);
    EXPECT_EQ(any_cast<QVector3D>(second.value), QVector3D(1, 2, 3));

    SPropertyValue third;
    third = second;
    EXPECT_EQ(any_cast<QVector3D>(third.value), QVector3D(1, 2, 3));
}

TEST(TypeNames, TableAndValueTypes)
{
    const struct { EPropertyType type; const char* name; } table[] = {
        {PT_SHORT, "short"},     {PT_UNSIGNED_SHORT, "unsigned short"}, {PT_INT, "int"},
        {PT_UNSIGNED_INT, "unsigned int"}, {PT_LONG, "long"}, {PT_UNSIGNED_LONG, "unsigned long"},
        {PT_REAL, "Real"},       {PT_STRING, "String"},       {PT_VECTOR2, "QVector2D"},
        {PT_VECTOR3, "QVector3D"}, {PT_VECTOR4, "QVector4D"}, {PT_COLOR, "QColor"},
        {PT_BOOL, "bool"},       {PT_QUATERNION, "QQuaternion"}, {PT_MATRIX3, "QMatrix3x3"},
        {PT_MATRIX4, "QMatrix4x4"}, {PT_POINTF, "QPointF"}};
    for (const auto& row : table)
        EXPECT_EQ(CPropertyDef::getTypeName(row.type), row.name) << row.type;
    // Built once: the same object every time.
    EXPECT_EQ(&CPropertyDef::getTypeName(PT_REAL), &CPropertyDef::getTypeName(PT_REAL));

    EXPECT_EQ(CPropertyDef::getTypeForValue(true), PT_BOOL);
    // A bare 0 would be an int, so the literal is cast to reach PT_SHORT.
    EXPECT_EQ(CPropertyDef::getTypeForValue(short(0)), PT_SHORT);
    EXPECT_EQ(CPropertyDef::getTypeForValue(1.0f), PT_REAL);
    EXPECT_EQ(CPropertyDef::getTypeForValue(QMatrix3x3()), PT_MATRIX3);
    EXPECT_EQ(CPropertyDef::getTypeForValue(QPointF()), PT_POINTF);
}

TEST(PropertyDef, DefaultsAndSharedOptions)
{
    // The three flags are readable, writable and change tracking, in that order, as the getters
    // below show.
    CPropertyDef def("level", "Level", "how much", PT_INT, true, false, true);
    EXPECT_EQ(def.getFieldName(0), "X");
    EXPECT_EQ(def.getFieldName(3), "W");
    // Only indices 0 to 3 have names; the one past them gives an empty string.
    EXPECT_TRUE(def.getFieldName(4).isEmpty());
    EXPECT_EQ(def.getOptions(), nullptr);
    EXPECT_TRUE(def.canRead());
    EXPECT_FALSE(def.canWrite());
    EXPECT_TRUE(def.getTrackChanges());

    QVector<SPropertyOption> options{{"LOW", CAny(0)}, {"HIGH", CAny(2)}};
    // Only the address is kept, so the list must stay alive while the definition or a copy of it
    // is asked for options.
    def.setOptions(&options);
    CPropertyDef copy(def);
    EXPECT_EQ(copy.getOptions(), &options); // copies share, never own, the list
    // Field names, unlike the options, belong to each definition: index 2 becomes "B" here and
    // stays "Z" in the source.
    copy.setFieldNames("R", "G", "B", "A");
    EXPECT_EQ(copy.getFieldName(2), "B");
    EXPECT_EQ(def.getFieldName(2), "Z");
}
