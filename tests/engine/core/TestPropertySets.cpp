/*
 * Checks the containers that hold properties. Plain sets take properties that the test creates,
 * with definitions kept outside the set, while custom sets build a definition from a name and type
 * and can rename, retype or copy what they hold. RecordingListener turns each notification into a
 * line of text, so a test compares order, names and values as one string list. Properties handed
 * over with addProperty belong to the set from then on; the tests never delete them, and a pointer
 * to a removed or replaced one must no longer be used.
 */
#include "core/CCustomPropertySet.h"
#include "core/CPropertySet.h"
#include "core/TProperty.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Vesk;

namespace {

// Writes every notification as a line of text, reading the property's value
// where the notification hands one over.
class RecordingListener : public IPropertySetListener {
public:
    QStringList events;

    void onPropertyRemoved(CPropertySet*, IPropertyBase* p) override
    {
        // Reading the value here only works because the set announces a removal while the property
        // is still alive.
        events << "removed " + p->getName() + "=" + valueText(p);
    }
    void onPropertyAdded(CPropertySet*, IPropertyBase* p) override { events << "added " + p->getName(); }
    void onPropertyRenamed(CPropertySet*, const QString& oldName, IPropertyBase* p) override
    {
        events << "renamed " + oldName + "->" + p->getName();
    }
    void onPropertyTypeChanged(CPropertySet*, IPropertyBase* p) override { events << "type " + p->getName(); }
    void onPropertyChanged(CPropertySet*, const IPropertyBase* p) override
    {
        events << "changed " + p->getName() + "=" + valueText(p);
    }
    void onPropertySetChanged(CPropertySet*) override { events << "set"; }

    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    static QString valueText(const IPropertyBase* p)
    {
        // Kept in a local because the pointers from any_cast point into it. The pointer form
        // returns null on a different type, which lets the attempts run one after another; other
        // types end as "?".
        const CAny v = p->getAnyValue();
        if (const int* i = any_cast<int>(&v))
            return QString::number(*i);
        if (const QString* s = any_cast<QString>(&v))
            return *s;
        if (const float* f = any_cast<float>(&v))
            return QString::number(*f);
        return "?";
    }
};

bool refuseNegative(void*, IPropertyBase*, const int* value) { return *value >= 0; }

// A plain set with an int "gain" (vetoes negatives, tracked), a QString
// "label" (tracked) and an int "hidden" (not readable, not tracked).
class PlainSetTest : public ::testing::Test {
protected:
    // The definitions and the veto come before the set, since members are destroyed in reverse
    // order and the set's properties refer to them.
    CPropertyDef gainDef{"gain", "Gain", "", PT_INT, true, true, true};
    CPropertyDef labelDef{"label", "Label", "", PT_STRING, true, true, true};
    CPropertyDef hiddenDef{"hidden", "", "", PT_INT, false, false, false};
    TPropertySetter<int> veto{nullptr, &refuseNegative};
    CPropertySet set{nullptr};
    RecordingListener listener;
    TProperty<int>* gain = nullptr;
    TProperty<QString>* label = nullptr;
    TProperty<int>* hidden = nullptr;

    void SetUp() override
    {
        set.addListener(&listener);
        // A second registration would otherwise double every line in events.
        set.addListener(&listener); // kept once
        gain = new TProperty<int>(&gainDef, 1, &veto);
        label = new TProperty<QString>(&labelDef, "a");
        hidden = new TProperty<int>(&hiddenDef, 0);
        set.addProperty(gain);
        set.addProperty(label);
        set.addProperty(hidden);
        // Drops the three "added" lines so each test starts from an empty record.
        listener.events.clear();
    }
};

PropertyValueMap map(std::initializer_list<std::pair<QString, SPropertyValue>> entries)
{
    PropertyValueMap m;
    for (const auto& e : entries)
        m.insert(e.first, e.second);
    return m;
}

} // namespace

TEST_F(PlainSetTest, ValueMapOutListsEveryPropertyInNameOrder)
{
    const PropertyValueMap values = set.getValueMap();
    // The map is ordered by name, the vector by insertion. hidden appears too: the readable flag
    // does not filter this map.
    EXPECT_EQ(values.keys(), (QList<QString>{"gain", "hidden", "label"}));
    EXPECT_EQ(values["gain"].type, PT_INT);
    EXPECT_EQ(any_cast<int>(values["gain"].value), 1);
    EXPECT_EQ(any_cast<QString>(values["label"].value), "a");
    EXPECT_EQ(set.getPropertyVector(), (QVector<IPropertyBase*>{gain, label, hidden}));
}

TEST_F(PlainSetTest, SetValueMapSkipsOnlyTheMismatchedEntry)
{
    // An empty map and an unknown name both pass without touching a listener.
    set.setValueMap(PropertyValueMap());
    set.setValueMap(map({{"nothing", SPropertyValue(PT_INT, CAny(3))}}));
    EXPECT_TRUE(listener.events.isEmpty());

    MessageCapture capture;
    set.setValueMap(map({{"label", SPropertyValue(PT_INT, CAny(5))},
                         {"gain", SPropertyValue(PT_INT, CAny(7))},
                         {"hidden", SPropertyValue(PT_INT, CAny(9))}}));
    ASSERT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(capture.messages().front(),
              "PropertySet::setValueMap: Property label mismatched type; incoming type: 'int', property type: 'String'");
    EXPECT_EQ(label->getValue(), "a");
    EXPECT_EQ(gain->getValue(), 7);
    // hidden is declared not writable, yet a value map still sets it; the change goes unannounced
    // because the property is not tracked.
    EXPECT_EQ(hidden->getValue(), 9);
    // Only the tracked change reaches the listeners.
    EXPECT_EQ(listener.events, QStringList{"changed gain=7"});
}

TEST_F(PlainSetTest, InitValueMapBypassesTheVetoAndTellsNobody)
{
    // setValueMap goes through the setter, so the veto turns -4 away and 1 stays.
    set.setValueMap(map({{"gain", SPropertyValue(PT_INT, CAny(-4))}}));
    EXPECT_EQ(gain->getValue(), 1);

    // initValueMap skips the setter, so the same -4 is stored. The wrongly typed label and the
    // unknown name are passed over, and the tracked gain stays silent.
    set.initValueMap(map({{"gain", SPropertyValue(PT_INT, CAny(-4))},
                          {"label", SPropertyValue(PT_REAL, CAny(2.f))},
                          {"unknown", SPropertyValue(PT_INT, CAny(1))}}));
    EXPECT_EQ(gain->getValue(), -4);
    EXPECT_EQ(gain->getPreviousValue(), 1);
    EXPECT_EQ(label->getValue(), "a");
    EXPECT_TRUE(listener.events.isEmpty());
}

TEST_F(PlainSetTest, RemovalTellsWhileThePropertyIsStillReadable)
{
    // The 6 makes the removal line prove that the current value, not the starting 1, was readable.
    gain->setValue(6);
    set.removeProperty("gain");
    set.removeProperty("gain"); // gone: nothing more
    EXPECT_EQ(listener.events, (QStringList{"changed gain=6", "removed gain=6"}));
    EXPECT_FALSE(set.hasProperty("gain"));
    EXPECT_EQ(set.getProperty("gain"), nullptr);
    EXPECT_EQ(set.getPropertyVector(), (QVector<IPropertyBase*>{label, hidden}));

    set.removeProperty(label); // the pointer form
    EXPECT_FALSE(set.hasProperty("label"));
}

TEST_F(PlainSetTest, AddingOverAHeldNameReplacesTheOldProperty)
{
    auto* second = new TProperty<int>(&gainDef, 20);
    set.addProperty(second);
    EXPECT_EQ(listener.events, (QStringList{"removed gain=1", "added gain"}));
    EXPECT_EQ(set.getProperty("gain"), second);
    // The replacement goes to the end of the vector; it does not inherit the first place.
    EXPECT_EQ(set.getPropertyVector(), (QVector<IPropertyBase*>{label, hidden, second}));
    second->setValue(21); // tracked through the new connection only
    EXPECT_EQ(listener.count("changed gain"), 1);
    // The name is held by this very object, so it is neither removed nor appended again.
    set.addProperty(second); // the same property again changes nothing
    EXPECT_EQ(set.getPropertyVector().size(), 3);
}

TEST_F(PlainSetTest, SetValueFromTextAndListenerRemoval)
{
    set.setValue("label", "Brivane");
    set.setValue("gain", "12");
    EXPECT_EQ(label->getValue(), "Brivane");
    // Text is not parsed for an int property, so gain keeps 1.
    EXPECT_EQ(gain->getValue(), 1);
    set.removeListener(&listener);
    set.setValue("label", "other");
    EXPECT_EQ(listener.events, QStringList{"changed label=Brivane"});
}

TEST(CustomSet, AddRefusesTakenNamesAndUnsupportedTypes)
{
    CCustomPropertySet set(nullptr);
    EXPECT_EQ(set.getType(), PST_CUSTOM);
    CPropertyDef* def = set.addProperty("gain", PT_REAL);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getDisplayName(), "gain");
    EXPECT_TRUE(def->canRead() && def->canWrite() && def->getTrackChanges());
    EXPECT_EQ(set.addProperty("gain", PT_REAL), nullptr);
    EXPECT_EQ(set.getPropertyVector().size(), 1);
    for (EPropertyType refused : {PT_SHORT, PT_UNSIGNED_SHORT, PT_UNSIGNED_INT, PT_LONG, PT_UNSIGNED_LONG,
                                  PT_MATRIX3, PT_MATRIX4})
        EXPECT_EQ(set.addProperty("m", refused), nullptr) << refused;
    EXPECT_FALSE(set.hasProperty("m"));

    // Start values of the ten types.
    const EPropertyType types[] = {PT_INT, PT_STRING, PT_VECTOR2, PT_VECTOR3, PT_VECTOR4,
                                   PT_COLOR, PT_BOOL, PT_QUATERNION, PT_POINTF};
    // Nine types are added here; PT_REAL, the tenth, is already held by gain. The names come from
    // the enum numbers, so t7, t11 and t13 below depend on the values of PT_STRING, PT_COLOR and
    // PT_QUATERNION.
    for (EPropertyType t : types)
        ASSERT_NE(set.addProperty(QString("t%1").arg(t), t), nullptr);
    // Starts as opaque black, where a default QColor would be invalid.
    EXPECT_EQ(any_cast<QColor>(set.getProperty("t11")->getAnyValue()), QColor(0, 0, 0, 255));
    EXPECT_EQ(any_cast<QQuaternion>(set.getProperty("t13")->getAnyValue()), QQuaternion(1, 0, 0, 0));
    EXPECT_EQ(any_cast<QString>(set.getProperty("t7")->getAnyValue()), "");
    // QString treats null and empty as equal, so the line above would also pass for a null string.
    EXPECT_FALSE(any_cast<QString>(set.getProperty("t7")->getAnyValue()).isNull());

    // The value form stores its value raw, before listeners hear of the property.
    RecordingListener listener;
    set.addListener(&listener);
    ASSERT_NE(set.addProperty("title", SPropertyValue(PT_STRING, CAny(QString("Dawn")))), nullptr);
    EXPECT_EQ(any_cast<QString>(set.getProperty("title")->getAnyValue()), "Dawn");
    EXPECT_EQ(listener.events, QStringList{"added title"});
}

TEST(CustomSet, RenameKeepsValuePlaceAndOptions)
{
    CCustomPropertySet set(nullptr);
    set.addProperty("a", PT_INT);
    set.addProperty("z", PT_INT);
    CPropertyDef* def = set.getCustomDefinition("a");
    auto* options = new QVector<SPropertyOption>{{"ONE", CAny(1)}};
    def->setOptions(options); // the set owns it from now on
    def->setFieldName(0, "R");
    auto* a = static_cast<TProperty<int>*>(set.getProperty("a"));
    a->setValue(1);

    RecordingListener listener;
    set.addListener(&listener);
    // Renaming keeps the property object itself, so pointer, value, position and tracking survive,
    // and options and field names still read the same through it.
    set.changePropertyName("a", "b");
    EXPECT_EQ(listener.events, QStringList{"renamed a->b"});
    EXPECT_EQ(set.getProperty("a"), nullptr);
    EXPECT_EQ(set.getProperty("b"), a);
    EXPECT_EQ(a->getValue(), 1);
    EXPECT_EQ(a->getName(), "b");
    EXPECT_EQ(a->getOptionText(), "ONE");
    EXPECT_EQ(a->getDefinition()->getFieldName(0), "R");
    EXPECT_EQ(set.getPropertyVector().front(), a);

    // Onto a held name: refused, nothing orphaned.
    MessageCapture capture;
    set.changePropertyName("b", "z");
    EXPECT_EQ(capture.messages().size(), 1);
    EXPECT_EQ(set.getProperty("b"), a);
    EXPECT_EQ(set.getPropertyVector().size(), 2);

    a->setValue(2); // still tracked after the rename
    EXPECT_EQ(listener.events.last(), "changed b=2");
}

TEST(CustomSet, TypeChangeReplacesInPlaceUntracked)
{
    CCustomPropertySet set(nullptr);
    // The neighbours on both sides show whether the retyped property keeps its middle place.
    set.addProperty("first", PT_BOOL);
    set.addProperty("a", PT_INT);
    set.addProperty("last", PT_BOOL);
    RecordingListener listener;
    set.addListener(&listener);

    set.changePropertyType("a", PT_MATRIX4); // refused
    set.changePropertyType("missing", PT_STRING);
    EXPECT_TRUE(listener.events.isEmpty());

    set.changePropertyType("a", PT_STRING);
    EXPECT_EQ(listener.events, QStringList{"type a"});
    // The old TProperty<int> is replaced by a new object, so it has to be fetched again. Its value
    // starts empty; nothing is converted.
    auto* a = dynamic_cast<TProperty<QString>*>(set.getProperty("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getValue(), "");
    EXPECT_EQ(set.getPropertyVector().at(1), a);
    // Unlike a rename, a type change does not carry tracking over, so this write produces no
    // "changed" line.
    a->setValue("later");
    EXPECT_EQ(listener.count("changed"), 0);
}

TEST(CustomSet, CloneInitAndAddFromSets)
{
    CCustomPropertySet source(nullptr);
    source.addProperty("gain", PT_REAL);
    source.addProperty("name", PT_STRING);
    source.addProperty("zero", PT_INT);
    static_cast<TProperty<float>*>(source.getProperty("gain"))->setValue(2.5f);
    static_cast<TProperty<QString>*>(source.getProperty("name"))->setValue("x");
    CPropertyDef* gainDef = source.getCustomDefinition("gain");
    gainDef->setOptions(new QVector<SPropertyOption>{{"HALF", CAny(0.5f)}});

    // Clone into an empty set, then replace a populated set from it.
    CCustomPropertySet temporary(nullptr);
    source.cloneSet(temporary);
    EXPECT_EQ(any_cast<float>(temporary.getProperty("gain")->getAnyValue()), 2.5f);
    ASSERT_NE(temporary.getCustomDefinition("gain")->getOptions(), nullptr);
    // Each set owns its option lists; sharing one would have two sets freeing the same memory.
    EXPECT_NE(temporary.getCustomDefinition("gain")->getOptions(), gainDef->getOptions()); // its own copy

    CCustomPropertySet target(nullptr);
    target.addProperty("old", PT_INT);
    RecordingListener listener;
    target.addListener(&listener);
    // Three properties are added and two values change: gain goes from 0 to 2.5 and name from
    // empty to "x", while zero stays 0. The loss of old gets no "removed" line; the single "set"
    // stands for the whole replacement.
    target.initFromSet(temporary);
    EXPECT_EQ(listener.count("added"), 3);
    EXPECT_EQ(listener.count("changed"), 2); // "zero" keeps its start value
    EXPECT_EQ(listener.count("set"), 1);
    EXPECT_EQ(listener.count("removed"), 0);
    EXPECT_FALSE(target.hasProperty("old"));
    EXPECT_EQ(any_cast<QString>(target.getProperty("name")->getAnyValue()), "x");

    listener.events.clear();
    // Names already held are skipped, but "set" is sent even when nothing was added.
    target.addFromSet(source); // every name exists already
    EXPECT_EQ(listener.events, QStringList{"set"});

    CCustomPropertySet extra(nullptr);
    extra.addProperty("more", PT_BOOL);
    // Same name, other type: the property the target already holds wins.
    extra.addProperty("gain", PT_BOOL);
    target.addFromSet(extra);
    EXPECT_TRUE(target.hasProperty("more"));
    EXPECT_EQ(target.getProperty("gain")->getType(), PT_REAL);

    // Removing a custom property takes its definition along, so a pointer from getCustomDefinition
    // must not be kept past this.
    target.removeProperty("gain");
    EXPECT_EQ(target.getCustomDefinition("gain"), nullptr);
}
