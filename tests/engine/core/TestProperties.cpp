/*
 * Pins down what one property does on a write: the equality test, the owner's veto, the previous
 * value, the announcement to listeners, and the links by which one property follows another.
 * Announcements subscribes to a property and stores what it hears, and Owner supplies a veto
 * callback with a preset answer; the WriteOperations table runs both against six kinds of write.
 * Definitions and setter bindings are passed by address, so they are declared ahead of the
 * properties that use them.
 */
#include "core/CParentObjectProperty.h"
#include "core/CPropertyDef.h"
#include "core/TProperty.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Vesk;

namespace {

// Counts the announcements of one property and keeps the last value.
template <typename T>
struct Announcements {
    std::vector<T> values;
    CSignalScopedConnection connection;

    explicit Announcements(IPropertyBase& property)
    {
        // The signal gets the raw address of this object, so an Announcements has to stay where it
        // was built. In the tests it is declared after its property and so goes away first.
        property.connect(CSignalFunction(this, &Announcements::receive), connection);
    }
    static void receive(void* object, const IPropertyBase*, CAny value)
    {
        static_cast<Announcements*>(object)->values.push_back(any_cast<T>(value));
    }
};

// An owner whose veto answers as told and records what the property held
// while it was asked.
struct Owner {
    bool answer = true;
    std::vector<int> offered;
    std::vector<int> heldWhileAsked;

    static bool setter(void* object, IPropertyBase* property, const int* value)
    {
        auto* self = static_cast<Owner*>(object);
        self->offered.push_back(*value);
        // Reading the property here tells the two write paths apart: a direct write has already
        // stored the new value when it asks, a followed one still holds the old.
        self->heldWhileAsked.push_back(static_cast<TProperty<int>*>(property)->getValue());
        return self->answer;
    }
    // Holds a raw pointer to this Owner, which must therefore outlive any property using the
    // binding.
    TPropertySetter<int> binding() { return TPropertySetter<int>(this, &Owner::setter); }
};

// Set, SetAny, Force and Raw write to the property itself; SourceSet and SourceForce write to its
// source and arrive through the link.
enum class Write { Set, SetAny, Force, Raw, SourceSet, SourceForce };

struct WriteCase {
    const char* name;
    Write operation;
    int value;
    bool setterAnswer;
    int current;
    int previous;
    std::vector<int> offered;
    std::vector<int> heldWhileAsked;
    int announced;
    bool stillLinked;
};

class WriteOperations : public ::testing::TestWithParam<WriteCase> {};

} // namespace

// The property under test follows a source at 3 and has the previous value 1.
TEST_P(WriteOperations, ComparePreviousVetoLinkAndAnnouncement)
{
    const WriteCase& c = GetParam();
    CPropertyDef def("level", "Level", "", PT_INT, true, true, true);
    Owner owner;
    const TPropertySetter<int> binding = owner.binding();
    TProperty<int> source(&def, 3);
    TProperty<int> property(&def, 1, &binding);
    // Linking takes over the 3 at once and pushes the initial 1 into the previous value, which
    // gives the cases distinct numbers to check.
    property.linkTo(&source);
    ASSERT_EQ(property.getValue(), 3);
    ASSERT_EQ(property.getPreviousValue(), 1);
    ASSERT_TRUE(owner.offered.empty()); // taking the source's value asks nobody

    // Connected after linkTo, because linking announces the value it takes and would add one to
    // every count.
    Announcements<int> heard(property);
    owner.answer = c.setterAnswer;
    switch (c.operation) {
    case Write::Set: property.setValue(c.value); break;
    case Write::SetAny: property.setAnyValue(CAny(c.value)); break;
    case Write::Force: property.forceValue(c.value); break;
    case Write::Raw: property.setRawValue(c.value); break;
    case Write::SourceSet: source.setValue(c.value); break;
    case Write::SourceForce: source.forceValue(c.value); break;
    }

    EXPECT_EQ(property.getValue(), c.current);
    EXPECT_EQ(property.getPreviousValue(), c.previous);
    EXPECT_EQ(owner.offered, c.offered);
    EXPECT_EQ(owner.heldWhileAsked, c.heldWhileAsked);
    EXPECT_EQ(static_cast<int>(heard.values.size()), c.announced);
    if (c.announced) {
        EXPECT_EQ(heard.values.back(), c.current);
    }
    EXPECT_EQ(property.getLinkSource() == &source, c.stillLinked);
}

// SetRefused shows the direct path: 4 is stored, 3 becomes the previous value, the veto sees 4 in
// place and refuses, and 3 returns, leaving previous at 3 instead of 1. FollowRefused asks first,
// while 3 is still held, so a refusal leaves previous at 1. Force skips the veto and announces
// even an equal value; Raw changes the value alone. In this table only an accepted direct set ends
// the link. FollowEqualValue shows that a forced 3 from the source is still offered and announced.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteOperations,
    ::testing::Values(
        WriteCase{"SetEqual", Write::Set, 3, true, 3, 1, {}, {}, 0, true},
        WriteCase{"SetAccepted", Write::Set, 4, true, 4, 3, {4}, {4}, 1, false},
        WriteCase{"SetRefused", Write::Set, 4, false, 3, 3, {4}, {4}, 0, true},
        WriteCase{"SetAnyAccepted", Write::SetAny, 4, true, 4, 3, {4}, {4}, 1, false},
        WriteCase{"SetAnyRefused", Write::SetAny, 4, false, 3, 3, {4}, {4}, 0, true},
        WriteCase{"ForceEqual", Write::Force, 3, true, 3, 3, {}, {}, 1, true},
        WriteCase{"ForceIgnoresVeto", Write::Force, 4, false, 4, 3, {}, {}, 1, true},
        WriteCase{"Raw", Write::Raw, 7, false, 7, 1, {}, {}, 0, true},
        WriteCase{"FollowAccepted", Write::SourceSet, 4, true, 4, 3, {4}, {3}, 1, true},
        WriteCase{"FollowRefused", Write::SourceSet, 4, false, 3, 1, {4}, {3}, 0, true},
        WriteCase{"FollowEqualValue", Write::SourceForce, 3, true, 3, 3, {3}, {3}, 1, true}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(ParentProperty, SetterIsToldButCannotRefuse)
{
    CPropertyDef def("parent", "", "The pointer to parent object.", PT_UNSIGNED_LONG, false, false, true);
    struct Told {
        std::vector<unsigned long> values;
        static bool setter(void* object, IPropertyBase*, const unsigned long* value)
        {
            static_cast<Told*>(object)->values.push_back(*value);
            // Answers no every time, yet the checks below expect the address to stay.
            return false;
        }
    } told;
    const TPropertySetter<unsigned long> binding(&told, &Told::setter);
    CParentObjectProperty parent(&def, &binding);
    Announcements<unsigned long> heard(parent);

    int someObject = 0;
    const auto address = reinterpret_cast<unsigned long>(&someObject);
    parent.setValue(address);
    parent.setValue(address); // equal: nothing happens
    EXPECT_EQ(parent.getValue(), address);
    EXPECT_EQ(parent.getPreviousValue(), 0ul);
    EXPECT_EQ(told.values, std::vector<unsigned long>{address});
    EXPECT_EQ(heard.values, std::vector<unsigned long>{address});

    parent.setOptionText("anything");
    EXPECT_TRUE(parent.getOptionText().isEmpty());
    CPropertyDef otherDef("other", "", "", PT_UNSIGNED_LONG, false, false, false);
    CParentObjectProperty other(&otherDef, &binding);
    parent.linkTo(&other); // a parent link never follows anything
    EXPECT_EQ(parent.getLinkSource(), nullptr);
}

TEST(PropertyEquality, PointToleranceAndNaN)
{
    CPropertyDef pointDef("pipelinepos", "", "", PT_POINTF, false, false, true);
    TProperty<QPointF> point(&pointDef, QPointF(1, 2));
    Announcements<QPointF> pointHeard(point);
    // The tolerance lies between the two offsets used: 1e-13 counts as equal and the write is
    // dropped, 1e-11 counts as a change.
    point.setValue(QPointF(1 + 1e-13, 2));
    EXPECT_TRUE(pointHeard.values.empty());
    EXPECT_EQ(point.getValue(), QPointF(1, 2));
    point.setValue(QPointF(1 + 1e-11, 2));
    EXPECT_EQ(pointHeard.values.size(), 1u);

    CPropertyDef floatDef("gain", "", "", PT_REAL, true, true, true);
    TProperty<float> gain(&floatDef, 0.f);
    Announcements<float> gainHeard(gain);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    gain.setValue(nan);
    // NaN differs from itself, so repeating it is a change each time and gives a second
    // announcement.
    gain.setValue(nan);
    EXPECT_EQ(gainHeard.values.size(), 2u);
    EXPECT_TRUE(std::isnan(gain.getValue()));

    // Vectors and quaternions compare exactly, component by component.
    CPropertyDef vecDef("v", "", "", PT_VECTOR3, true, true, true);
    TProperty<QVector3D> vec(&vecDef, QVector3D(1, 2, 3));
    Announcements<QVector3D> vecHeard(vec);
    vec.setValue(QVector3D(1, 2, 3));
    // nextafter gives the closest float above 3, the smallest change possible, and it still
    // counts.
    vec.setValue(QVector3D(1, 2, std::nextafter(3.f, 4.f)));
    EXPECT_EQ(vecHeard.values.size(), 1u);

    CPropertyDef colourDef("c", "", "", PT_COLOR, true, true, true);
    TProperty<QColor> colour(&colourDef, QColor(0, 0, 0));
    Announcements<QColor> colourHeard(colour);
    colour.setValue(QColor(0, 0, 0));
    colour.setValue(QColor::fromHsv(0, 0, 0)); // same colour, another colour model
    EXPECT_EQ(colourHeard.values.size(), 1u);
}

TEST(PropertyOptions, TextsSelectValues)
{
    QVector<SPropertyOption> options{{"LOW", CAny(0)}, {"MIDDLE", CAny(1)}, {"HIGH", CAny(2)}};
    CPropertyDef def("quality", "Quality", "", PT_INT, true, true, true);
    EXPECT_EQ(def.getOptions(), nullptr);
    EXPECT_EQ(def.getFieldName(0), "X");
    EXPECT_EQ(def.getFieldName(3), "W");
    Owner owner;
    const TPropertySetter<int> binding = owner.binding();
    TProperty<int> property(&def, 1, &binding);
    EXPECT_TRUE(property.getOptionText().isEmpty()); // no options yet
    property.setOptionText("HIGH");
    // Without options no text can match, so HIGH left the value alone.
    EXPECT_EQ(property.getValue(), 1);

    // The property reads options through its definition, so a list attached now serves a property
    // that already exists. The value 1 then reads as MIDDLE.
    def.setOptions(&options);
    EXPECT_EQ(property.getOptionText(), "MIDDLE");
    property.setOptionText("HIGH");
    EXPECT_EQ(property.getValue(), 2);
    EXPECT_EQ(owner.offered, std::vector<int>{2}); // through setValue, veto included
    // Matching is case-sensitive; an unknown text is ignored and the value stays 2.
    property.setOptionText("high");
    EXPECT_EQ(property.getValue(), 2);
    property.setRawValue(5);
    EXPECT_TRUE(property.getOptionText().isEmpty());
}

TEST(PropertyLinks, FollowUntilSetDirectly)
{
    CPropertyDef def("name", "Name", "", PT_STRING, true, true, true);
    TProperty<QString> source(&def, "a");
    TProperty<QString> follower(&def, "x");
    Announcements<QString> heard(follower);
    follower.linkTo(&source);
    EXPECT_EQ(follower.getValue(), "a");
    source.setValue("b");
    EXPECT_EQ(follower.getValue(), "b");
    EXPECT_EQ(heard.values, (std::vector<QString>{"a", "b"}));

    // A direct write ends the link, so the "c" set next never arrives.
    follower.setValue("own");
    source.setValue("c");
    EXPECT_EQ(follower.getValue(), "own");
    EXPECT_EQ(source.getSignalSlotCount(), 0); // the ended link was swept

    follower.linkTo(&source);
    // linkTo(nullptr) cuts the link but keeps the value taken a moment before, hence "c" and not
    // "own" or "d".
    follower.linkTo(nullptr);
    source.setValue("d");
    EXPECT_EQ(follower.getValue(), "c");
}

TEST(PropertyLinks, DestroyedSourceEndsTheLink)
{
    CPropertyDef def("n", "", "", PT_INT, true, true, true);
    TProperty<int> follower(&def, 0);
    {
        // The inner scope destroys the source while the follower lives on; its link must turn null
        // instead of dangling.
        TProperty<int> source(&def, 9);
        follower.linkTo(&source);
        EXPECT_EQ(follower.getLinkSource(), &source);
    }
    EXPECT_EQ(follower.getLinkSource(), nullptr);
    follower.setValue(1);
    EXPECT_EQ(follower.getValue(), 1);
}

TEST(PropertyLinks, CyclesAndOtherTypesAreRefused)
{
    CPropertyDef def("n", "", "", PT_INT, true, true, true);
    TProperty<int> a(&def, 1), b(&def, 2), c(&def, 3);
    b.linkTo(&a);
    c.linkTo(&b);

    MessageCapture capture;
    a.linkTo(&c); // would close a -> c -> b -> a
    a.linkTo(&a);
    EXPECT_EQ(capture.messages().size(), 2);
    EXPECT_EQ(a.getLinkSource(), nullptr);

    a.setValue(10); // settles: c follows b follows a
    EXPECT_EQ(b.getValue(), 10);
    EXPECT_EQ(c.getValue(), 10);

    // A refused relink keeps the link that stood.
    b.linkTo(&c);
    // c already follows b, so linking b to c would have closed a loop.
    EXPECT_EQ(b.getLinkSource(), &a);

    CPropertyDef textDef("t", "", "", PT_STRING, true, true, true);
    TProperty<QString> text(&textDef, "x");
    text.linkTo(&a);
    EXPECT_EQ(text.getLinkSource(), nullptr);
    EXPECT_EQ(text.getValue(), "x");
    // Messages add up: two from the refusals on a, one from b and one from text.
    EXPECT_EQ(capture.messages().size(), 4);
}

TEST(PropertyAny, WrongTypeArrivesAsDefaultAfterReport)
{
    CPropertyDef def("n", "", "", PT_INT, true, true, true);
    TProperty<int> property(&def, 5);
    MessageCapture capture;
    // The text "7" is not parsed. A wrong type turns into the int default 0, and that is written
    // as a normal change, so 5 becomes the previous value.
    property.setAnyValue(CAny(QString("7")));
    EXPECT_EQ(property.getValue(), 0);
    EXPECT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(any_cast<int>(property.getAnyValue()), 0);
    EXPECT_EQ(any_cast<int>(property.getPreviousAnyValue()), 5);
    EXPECT_EQ(property.getName(), "n");
    EXPECT_EQ(property.getType(), PT_INT);
    EXPECT_EQ(property.getTag(), 0u);
}
