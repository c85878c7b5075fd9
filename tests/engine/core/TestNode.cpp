/*
 * Covers the plain node type: the settings and naming done by its factory, and how nodes load,
 * unload and lock along the tree. Loading goes upwards, since a node needs its parent loaded
 * first, while unloading and locking go down to the children. Most nodes are made through the
 * manager scene's helpers; a probe node counts its loads, and a node that refuses to load stands
 * in for a failing parent.
 */
#include "ManagerFixture.h"

#include <gtest/gtest.h>

using namespace ManagerTest;

TEST(NodeFactory, PlainNodeTypeSettings)
{
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("Node");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getTypeDisplayName(), "Node");
    EXPECT_EQ(factory->getObjectType(), 13u);
    EXPECT_EQ(factory->getCapabilities(), 7103u);
    EXPECT_EQ(factory->getIcon(), "images/node.svg");
    EXPECT_TRUE(factory->isAddToObjectList());
    EXPECT_TRUE(factory->isRequirePlacement());
    EXPECT_EQ(factory->getPlaceHolderName(), "scbLight_Omni.mesh");
    const CPropertyDef* layer = factory->findPropertyDefinition("layer");
    EXPECT_FALSE(layer->canRead());
    EXPECT_FALSE(layer->canWrite());

    // The copy belongs to the caller, so a unique_ptr takes it. It must keep the type name and
    // type id of the original.
    std::unique_ptr<CBaseObjectFactory> copy(factory->duplicate(nullptr));
    EXPECT_EQ(copy->getTypeName(), "Node");
    EXPECT_EQ(copy->getTypeID(), factory->getTypeID());
    EXPECT_EQ(scene.probes->getPlaceHolderName(), "scbLight_Omni.mesh") << "derived node factories too";
}

TEST(NodeFactory, NamesFromInitOrFromTheValues)
{
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("Node");
    CBaseObject* parent = scene.root();
    // The init key asks for a generated name and overrides the name given beside it. The factory
    // takes the key out of the caller's map, as checked below.
    PropertyValueMap init{{"init", EmptyStringValue}, {"name", text("ignored")}};
    CBaseObject* first = factory->createObject(&parent, init);
    EXPECT_EQ(first->getName(), "Node#0");
    EXPECT_FALSE(init.contains("init"));
    EXPECT_EQ(first->getParent(), scene.root());
    EXPECT_TRUE(scene.root()->getChildren().isEmpty()) << "the factory stores the link only";
    EXPECT_EQ(factory->getInstanceCount(), 1);
    // Destroyed before the manager makes its nodes, so that the name Node#0 can be given out again
    // below.
    first->destroy(false);

    PropertyValueMap named{{"name", text("Source")}};
    CBaseObject* second = scene.create("Node", QString(), nullptr, named);
    EXPECT_EQ(second->getName(), "Source");
    PropertyValueMap again{{"init", EmptyStringValue}};
    // The node named Source used up no number, so these two become Node#0 and Node#1.
    scene.create("Node", QString(), nullptr, again);
    scene.create("Node", QString(), nullptr, again);
    EXPECT_NE(scene.manager->findObject("Node#0", 0), nullptr);
    EXPECT_NE(scene.manager->findObject("Node#1", 0), nullptr);
}

TEST(Node, LoadingLoadsTheAncestorsFirstAndOnlyOnce)
{
    ManagerScene scene;
    ProbeNode* grandparent = scene.probe("grandparent");
    ProbeNode* parent = scene.probe("parent", grandparent);
    ProbeNode* child = scene.probe("child", parent);
    EXPECT_FALSE(parent->isLoaded());

    // Only the deepest node is asked. The request climbs through parent and grandparent to the
    // root, and each must be loaded before the node below it can be.
    EXPECT_TRUE(child->load(true));
    EXPECT_TRUE(child->isLoaded());
    EXPECT_TRUE(parent->isLoaded());
    EXPECT_TRUE(grandparent->isLoaded());
    EXPECT_TRUE(scene.root()->isLoaded());
    EXPECT_EQ(parent->loads, 1);

    EXPECT_TRUE(child->load(true));
    EXPECT_EQ(parent->loads, 1) << "a loaded node asks nobody";
}

namespace {

// A parent that refuses to load.
class StubbornNode : public ProbeNode {
public:
    using ProbeNode::ProbeNode;
    bool load(bool) override { return false; }
};

class StubbornFactory : public ProbeNodeFactory {
public:
    // The type name is changed after the base constructor has run, so that this factory can be
    // registered under a name of its own and found by create.
    explicit StubbornFactory(CBase* base) : ProbeNodeFactory(base) { m_typeName = "Stubborn"; }
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        // The shared set-up does the rest; only the class of the node differs from the base
        // factory.
        return setUpNode(new StubbornNode(getBase(), this), parent, values, "Stubborn");
    }
};

} // namespace

TEST(Node, RefusedParentLeavesTheNodeUnloaded)
{
    ManagerScene scene;
    scene.manager->registerObjectFactory(new StubbornFactory(scene.base.get()));
    CBaseObject* parent = scene.create("Stubborn", "parent");
    CBaseObject* child = scene.create("Node", "child", parent);
    // The refusal has to come back as false and leave the child unloaded, because a node may not
    // be loaded under an unloaded parent.
    EXPECT_FALSE(child->load(true));
    EXPECT_FALSE(child->isLoaded());
}

TEST(Node, UnloadUnloadsChildrenOnlyWhenLoaded)
{
    ManagerScene scene;
    CBaseObject* parent = scene.create("Node", "parent");
    CBaseObject* child = scene.create("Node", "child", parent);
    // Loading the child loads its parent too, so both are loaded when the parent is asked to
    // unload.
    child->load(true);
    EXPECT_TRUE(parent->unload());
    EXPECT_FALSE(parent->isLoaded());
    EXPECT_FALSE(child->isLoaded());
    EXPECT_TRUE(parent->unload()) << "true in every case";
}

TEST(Node, LockMenuLocksTheSubtreeAndVanishesUnderALockedParent)
{
    ManagerScene scene;
    CBaseObject* parent = scene.create("Node", "parent");
    CBaseObject* child = scene.create("Node", "child", parent);
    CBaseObject* grandchild = scene.create("Node", "grandchild", child);

    // The old entry must be gone afterwards: the call replaces the list instead of adding to it.
    QVector<QString> entries{"stale"};
    EXPECT_TRUE(parent->getObjectContextMenu(entries));
    // The position in the list is the number passed to onObjectContextMenu: 0 locks and 1 unlocks.
    // The entry that does not apply stays as an empty string, so the other keeps its number.
    EXPECT_EQ(entries, (QVector<QString>{"Lock;:/images/lock.svg", ""}));

    parent->onObjectContextMenu(0);
    EXPECT_TRUE(parent->getLocked());
    EXPECT_TRUE(child->getLocked());
    EXPECT_TRUE(grandchild->getLocked());

    EXPECT_TRUE(parent->getObjectContextMenu(entries));
    EXPECT_EQ(entries, (QVector<QString>{"", "Unlock;:/images/unlock.svg"}));
    // Under a locked parent the child offers no menu at all, and the list from the previous call
    // is emptied.
    EXPECT_FALSE(child->getObjectContextMenu(entries));
    EXPECT_TRUE(entries.isEmpty());

    parent->onObjectContextMenu(7); // not a menu entry
    EXPECT_TRUE(parent->getLocked());
    // Unlocking also runs through the whole subtree, so the grandchild two levels down is free
    // again.
    parent->onObjectContextMenu(1);
    EXPECT_FALSE(grandchild->getLocked());
}
