/*
 * Checks the selection object that stands for several scene objects at once, and the factory that
 * makes it. Each test starts from a SelectionScene, which brings the manager into the loading
 * state, fetches the selection and empties the host's call list. Tests then change the selection
 * by object, by name or as a whole and compare three results: the selected flag on the objects,
 * the list of objects to modify, and what the host was told to show.
 */
#include "ManagerFixture.h"

#include <gtest/gtest.h>

using namespace ManagerTest;

namespace {

// A loading scene, so that the manager makes its selection object.
struct SelectionScene : ManagerScene {
    SelectionScene()
    {
        manager->setLoadState(LS_LOADING);
        selection = manager->getSelection();
        // Making the selection may already have reached the host, so the list is emptied and the
        // tests see only their own calls.
        host->calls.clear();
    }
    CMultiSel* selection = nullptr;
};

} // namespace

TEST(MultiSelFactory, TypeSettingsAndName)
{
    SelectionScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("Multi Selection");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getTypeDisplayName(), "Multi Objects");
    EXPECT_EQ(factory->getObjectType(), 1u);
    EXPECT_EQ(factory->getCapabilities(), 191u);
    EXPECT_FALSE(factory->isAddToObjectList());
    EXPECT_TRUE(factory->findPropertyDefinition("name")->canRead());
    EXPECT_FALSE(factory->findPropertyDefinition("name")->canWrite());
    EXPECT_FALSE(factory->findPropertyDefinition("layer")->canRead());

    EXPECT_FALSE(scene.selection->isSerializable());
    EXPECT_FALSE(scene.selection->canBeAddedToTreeItem());

    // A name that is free is kept; empty or taken names get the next number.
    scene.create("Node", "Taken");
    struct Case {
        QString asked;
        QString expected;
    };
    // Taken belongs to a registered node and cannot be used again. Each round destroys its object
    // before the next one asks for a name, and both numbered rounds come out as number 1.
    for (const Case& c : {Case{"Chosen", "Chosen"}, Case{"", "MultiSelection#1"}, Case{"Taken", "MultiSelection#1"}}) {
        PropertyValueMap values{{"name", text(c.asked)}};
        CBaseObject* made = factory->createObject(nullptr, values);
        EXPECT_EQ(made->getName(), c.expected) << qPrintable(c.asked);
        made->destroy(false);
    }
}

TEST(MultiSel, ModifyListKeepsOnlyObjectsWithoutASelectedDirectParent)
{
    SelectionScene scene;
    CBaseObject* grandparent = scene.create("Node", "grandparent");
    CBaseObject* parent = scene.create("Node", "parent", grandparent);
    CBaseObject* child = scene.create("Node", "child", parent);

    // The unknown name is passed over. The child is selected like its parent, but the modify list
    // leaves it out because its direct parent is selected too.
    scene.selection->add(QVector<QString>{"parent", "child", "nobody"});
    EXPECT_EQ(scene.selection->getModifyList().keys(), QList<QString>{"parent"});
    EXPECT_TRUE(child->getSelected());

    // Only direct parents count.
    CMultiSel::Selection pair{{"grandparent", grandparent}, {"child", child}};
    // Replaces the whole selection, so parent loses its flag. It now stands unselected between the
    // two others, which is why child stays in the modify list although its grandparent is
    // selected.
    scene.selection->setSelection(pair);
    EXPECT_FALSE(parent->getSelected());
    QList<QString> keys = scene.selection->getModifyList().keys();
    // Sorted so that the comparison does not depend on the order in which the selection keeps its
    // keys.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<QString>{"child", "grandparent"}));
}

TEST(MultiSel, HostIsShownTheRootTheObjectOrTheSelection)
{
    SelectionScene scene;
    CBaseObject* a = scene.create("Node", "a");
    CBaseObject* b = scene.create("Node", "b");
    const QString self = scene.selection->getName();

    // A single selected object is shown to the host itself. From the second object on, the
    // selection object takes its place in all three calls, and getAsSingle returns the selection
    // instead of a member.
    scene.selection->add(a);
    EXPECT_EQ(scene.host->calls, (QStringList{"select a", "properties a", "context a"}));
    scene.host->calls.clear();
    scene.selection->add(b);
    EXPECT_EQ(scene.host->calls, (QStringList{"select " + self, "properties " + self, "context " + self}));
    EXPECT_EQ(scene.selection->getAsSingle(), scene.selection);

    scene.host->calls.clear();
    // The cast picks the overload that takes an object. Null empties the selection, and the host
    // falls back to the root in its tree with no properties or context.
    scene.selection->setSelection(static_cast<CBaseObject*>(nullptr));
    EXPECT_TRUE(scene.selection->isEmpty());
    EXPECT_FALSE(a->getSelected());
    EXPECT_EQ(scene.host->calls, (QStringList{"select (root)", "properties null", "context null"}));
    EXPECT_EQ(scene.selection->getAsSingle(), scene.selection);
    EXPECT_EQ(scene.selection->getFirstObject(), nullptr);
}

TEST(MultiSel, IgnoredAdditionsChangeNothingAndTellTheHostNothing)
{
    SelectionScene scene;
    CBaseObject* a = scene.create("Node", "a");
    scene.selection->add(a);
    scene.host->calls.clear();

    // Null, the selection itself and an object already selected are ignored, as is removing null.
    // The host must hear nothing, since its display has not changed.
    scene.selection->add(static_cast<CBaseObject*>(nullptr));
    scene.selection->add(scene.selection);
    scene.selection->add(a);
    scene.selection->remove(static_cast<CBaseObject*>(nullptr));
    EXPECT_TRUE(scene.host->calls.isEmpty());
    EXPECT_TRUE(scene.selection->isSingle());
    EXPECT_TRUE(scene.selection->contains(a));
    // The selection is never its own member; containsOrEqual is the question that also accepts the
    // selection itself.
    EXPECT_FALSE(scene.selection->contains(scene.selection));
    EXPECT_TRUE(scene.selection->containsOrEqual(scene.selection));
    EXPECT_EQ(scene.selection->getAsSingle(), a);

    scene.selection->remove(QVector<QString>{"a"});
    EXPECT_TRUE(scene.selection->isEmpty());
    EXPECT_FALSE(a->getSelected());
}

TEST(MultiSel, DeleteObjectsSkipsTypesThatMayNotBeDeleted)
{
    SelectionScene scene;
    CBaseObject* node = scene.create("Node", "node"); // 7103 includes 0x20
    struct Fixed : CNodeFactory {
        Fixed(CBase* base) : CNodeFactory(base, nullptr)
        {
            m_typeName = "Fixed";
            // This value lacks the bit 0x20 that deleteObjects asks for, so objects of this type
            // survive.
            m_capabilities = 0x1F;
        }
    };
    scene.manager->registerObjectFactory(new Fixed(scene.base.get()));
    CBaseObject* fixed = scene.create("Fixed", "fixed");
    ASSERT_TRUE(node && fixed);
    scene.selection->add(QVector<QString>{"node", "fixed"});
    scene.selection->deleteObjects();
    EXPECT_EQ(scene.manager->findObject("node", 0), nullptr);
    EXPECT_EQ(scene.manager->findObject("fixed", 0), fixed);
    // The object that could not be deleted leaves the selection as well, although it still exists
    // and keeps its selected flag.
    EXPECT_TRUE(scene.selection->isEmpty());
    EXPECT_TRUE(fixed->getSelected()) << "left as it was";
}
