/*
 * Drives the object manager through a small scene and checks how it hands out type ids, object ids
 * and names, places and destroys objects, keeps the selection, runs updates and passes on drag
 * events. Tests start from a fresh ManagerScene, which brings the manager, its root, a probe
 * factory, and a host and log that record what they are told. Results are read back through
 * lookups, instance counts and those records. The load state decides much of the behaviour, so
 * tests set it before they select, drag or queue work. Looking up an unused object id reserves it,
 * which several tests rely on.
 */
#include "ManagerFixture.h"

#include "scene/CBuiltinFactories.h"
#include "scene/CViewport.h"
#include "scene/IDragDropHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ManagerTest;

namespace {

// Tells whether an id has the form 1 + r * 1000000000, cut to 32 bits, for some r from 0 to 32767.
// For r = 5 the sum 5000000001 wraps to 705032705.
bool isDrawnId(unsigned int value)
{
    for (unsigned long long r = 0; r < 32768; ++r) {
        // The product is formed in 64 bits and then masked. The 32768 results all differ, and none
        // is 0, because each is one more than a multiple of 512; 0 can therefore mean that no id
        // was found.
        if (static_cast<unsigned int>((1 + r * 1000000000ull) & 0xFFFFFFFFull) == value)
            return true;
    }
    return false;
}

} // namespace

TEST(ObjectManager, FreshManagerRegistersBuiltInTypesInOrderWithARoot)
{
    ManagerScene scene;
    // The probe factory of the fixture came last.
    QVector<CBaseObjectFactory*> byId(scene.manager->getObjectFactories().size(), nullptr);
    for (CBaseObjectFactory* factory : scene.manager->getObjectFactories()) {
        // Guards the index below. With the check for duplicates it also proves the ids run from 0
        // to size - 1 without a gap.
        ASSERT_LT(factory->getTypeID(), static_cast<unsigned int>(byId.size()));
        EXPECT_EQ(byId[factory->getTypeID()], nullptr) << "type ids must be unique";
        byId[factory->getTypeID()] = factory;
    }
    EXPECT_EQ(byId.back()->getTypeName(), "ProbeNode");
    // The probe type belongs to the fixture and has no slot in the built-in table, so it is
    // dropped before the order is compared.
    byId.pop_back();

    // The built-in types come in the table's order, with consecutive ids;
    // those of the object model and the manager are always there.
    int slot = 0;
    for (CBaseObjectFactory* factory : byId) {
        // Slots whose type is not registered are skipped. A type out of order is not found further
        // on, so slot runs up to BFS_COUNT and the assertion below fails.
        while (slot < BFS_COUNT && factory->getTypeName() != CBuiltinFactories::typeName(slot))
            ++slot;
        ASSERT_LT(slot, BFS_COUNT) << qPrintable(factory->getTypeName()) << " out of order";
        // Moves past the match, so the same type name cannot match the same slot twice.
        ++slot;
    }
    ASSERT_GE(byId.size(), 4);
    EXPECT_EQ(byId[0]->getTypeName(), "Base");
    EXPECT_EQ(byId[1]->getTypeName(), "Multi Selection");
    EXPECT_EQ(byId[2]->getTypeName(), "Viewport");
    EXPECT_EQ(byId[3]->getTypeName(), "Node");
    ASSERT_NE(scene.manager->getObjectFactory("WidgetNotifier"), nullptr);
    EXPECT_EQ(scene.manager->getTypeID("Node"), 3u);
    // 0 is also the id of "Base", so a result of 0 does not prove that a type exists;
    // canInstantiateObject() tells the two apart.
    EXPECT_EQ(scene.manager->getTypeID("NoSuchType"), 0u);
    EXPECT_FALSE(scene.manager->canInstantiateObject("NoSuchType"));
    EXPECT_TRUE(scene.manager->canInstantiateObject("Node"));

    CBaseObject* root = scene.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTypeName(), "Base");
    EXPECT_EQ(root->getObjectID(), CObjectManager::RootObjectId);
    EXPECT_EQ(scene.manager->findObject(CObjectManager::RootObjectId), root);
    EXPECT_TRUE(scene.manager->getAllObjects().isEmpty()) << "the root is not registered by name";
    EXPECT_EQ(scene.manager->getLoadState(), LS_NONE);
    EXPECT_FALSE(scene.manager->isSceneModified());
    EXPECT_EQ(scene.manager->getSelection(), nullptr) << "no selection before a load";
}

namespace {

// A node factory under another name: the name is overwritten after the base constructor has run,
// so the manager sees a type it does not know yet.
struct RenamedNodeFactory : CNodeFactory {
    RenamedNodeFactory(CBase* base, const QString& typeName) : CNodeFactory(base, nullptr) { m_typeName = typeName; }
};

} // namespace

TEST(ObjectManager, SecondFactoryOfATypeIsRefusedWithoutUsingAnId)
{
    ManagerScene scene;
    CBaseObjectFactory* first = scene.manager->getObjectFactory("Node");
    // The probe factory was registered last, so the next accepted factory should get the id right
    // after its own.
    const unsigned int next = scene.probes->getTypeID() + 1;

    // A refused factory stays with the caller, so the unique_ptr frees it; the accepted one
    // further down is passed as a raw pointer instead.
    auto second = std::make_unique<CNodeFactory>(scene.base.get(), nullptr);
    EXPECT_FALSE(scene.manager->registerObjectFactory(second.get()));
    EXPECT_EQ(scene.manager->getObjectFactory("Node"), first);
    // Unregistering the refused one must not take the registered one out.
    EXPECT_FALSE(scene.manager->unRegisterObjectFactory(second.get()));
    EXPECT_EQ(scene.manager->getObjectFactory("Node"), first);
    EXPECT_FALSE(scene.manager->unRegisterObjectFactory(nullptr, first)) << "no plug-in";

    // A factory of a new type gets the next id: the refusal used none.
    auto* fresh = new RenamedNodeFactory(scene.base.get(), "Fresh");
    ASSERT_TRUE(scene.manager->registerObjectFactory(fresh)); // the manager owns it now
    EXPECT_EQ(fresh->getTypeID(), next);
}

TEST(ObjectManager, DrawnIdsHaveTheirFormAndAreNeverTaken)
{
    ManagerScene scene;
    std::set<unsigned int> seen;
    for (int i = 0; i < 200; ++i) {
        // No object is created with these ids, so the draw itself has to remember what it gave
        // out. 200 draws form 19900 pairs over 32768 ids, so a uniform draw without memory would
        // often repeat one.
        const unsigned int drawn = scene.manager->getUniqueObjectID(nullptr);
        EXPECT_TRUE(isDrawnId(drawn)) << drawn;
        EXPECT_TRUE(seen.insert(drawn).second) << "drawn twice: " << drawn;
    }
}

TEST(ObjectManager, IdDrawFailsClearlyWhenEveryIdIsTaken)
{
    ManagerScene scene;
    // Reserve every id the draw can give but one, then that one too.
    const unsigned int last = 1 + 5 * 1000000000u;
    for (unsigned long long r = 0; r < 32768; ++r) {
        const auto candidate = static_cast<unsigned int>((1 + r * 1000000000ull) & 0xFFFFFFFFull);
        if (candidate != last)
            scene.manager->findObject(candidate);
    }
    EXPECT_EQ(scene.manager->getUniqueObjectID(nullptr), last) << "the one free id is still found";
    // The draw above reserved the last free id, so nothing is left and 0 reports the failure.
    EXPECT_EQ(scene.manager->getUniqueObjectID(nullptr), 0u);

    // Creating an object then fails without leaving it anywhere.
    const int before = scene.probes->getInstanceCount();
    EXPECT_EQ(scene.create("ProbeNode", "late"), nullptr);
    EXPECT_EQ(scene.probes->getInstanceCount(), before);
    EXPECT_EQ(scene.manager->findObject("late", 0), nullptr);
    EXPECT_TRUE(scene.manager->getPostSceneList().isEmpty());
    EXPECT_TRUE(scene.root()->getChildren().isEmpty());
    // Searches the whole log for the error text, because the engine's start-up lines and other
    // messages may stand around it.
    bool logged = false;
    for (const LogRecorder::Line& line : scene.log.lines)
        logged = logged || (line.level == LML_ERROR && line.text.contains("No free object id"));
    EXPECT_TRUE(logged);
}

TEST(ObjectManager, CollidingIdMovesUpWithOneWarning)
{
    ManagerScene scene;
    // The engine's own start-up lines (libraries its factories load) come before.
    const int before = scene.log.lines.size();
    CBaseObject* a = scene.create("Node", "a", nullptr, {{"object_id", id(5)}});
    // Asks for 5 again, which a holds, so the manager moves up to the next free id, 6.
    CBaseObject* b = scene.create("Node", "b", nullptr, {{"object_id", id(5)}});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getObjectID(), 5u);
    EXPECT_EQ(b->getObjectID(), 6u);
    EXPECT_EQ(scene.manager->findObject(6u), b);
    EXPECT_EQ(scene.log.count("Warnning! object id collided in addObjectID(): 5"), 1);
    // Exactly one line was added by both creations, so the first one, which met no collision,
    // logged nothing.
    ASSERT_EQ(scene.log.lines.size(), before + 1);
    EXPECT_EQ(scene.log.lines[before].channel, 0);
}

TEST(ObjectManager, IdAskedForIsReservedFromThenOn)
{
    ManagerScene scene;
    // The lookup finds nothing but leaves a reservation behind, so the creation below, which asks
    // for 12345, ends up with 12346.
    EXPECT_EQ(scene.manager->findObject(12345u), nullptr);
    CBaseObject* x = scene.create("Node", "x", nullptr, {{"object_id", id(12345)}});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getObjectID(), 12346u);
    // The reserved entry still has no object; x did not slip into it.
    EXPECT_EQ(scene.manager->findObject(12345u), nullptr);
    EXPECT_EQ(scene.manager->findObject(12346u), x);
}

TEST(ObjectManager, ObjectWithoutIdGetsADrawnOneAndGivesItBackWhenDestroyed)
{
    ManagerScene scene;
    CBaseObject* node = scene.create("Node", "n");
    ASSERT_NE(node, nullptr);
    const unsigned int drawn = node->getObjectID();
    EXPECT_TRUE(isDrawnId(drawn));
    EXPECT_EQ(scene.manager->findObject(drawn), node);
    scene.manager->destroyObject(node, true, false);
    // The entry is gone: asking reserves it again, with no object.
    EXPECT_EQ(scene.manager->findObject(drawn), nullptr);
}

// One row of the parent choice: the "parentnode" value, whether a parent is passed to the call as
// well, and the name of the parent expected.
struct ParentCase {
    const char* name;
    const char* parentNode; // null: no "parentnode" entry
    bool explicitParent;
    const char* expectedParent; // "(root)" for the root
};

class ParentRouting : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentRouting, ChildLandsUnderTheRightParent)
{
    const ParentCase& c = GetParam();
    ManagerScene scene;
    // Both possible parents exist before the child, because the "parentnode" name is expected to
    // resolve while the child is being created.
    CBaseObject* holder = scene.create("Node", "holder");
    CBaseObject* other = scene.create("Node", "other");
    PropertyValueMap values;
    if (c.parentNode)
        values.insert("parentnode", text(c.parentNode));
    CBaseObject* child = scene.create("Node", "child", c.explicitParent ? other : nullptr, values);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(label(child->getParent()), c.expectedParent);
    // The link must hold in both directions: the parent lists the child under its name.
    EXPECT_EQ(child->getParent()->getChildren().value("child"), child);
    (void)holder;
}

// The rows give the order of preference: a parent passed to the call, then the object named by
// "parentnode", then the root. An unknown name falls back to the root instead of failing the
// creation.
INSTANTIATE_TEST_SUITE_P(
    ObjectManager, ParentRouting,
    testing::Values(ParentCase{"parentnode_names_an_object", "holder", false, "holder"},
                    ParentCase{"parentnode_names_nothing", "nobody", false, "(root)"},
                    ParentCase{"no_parentnode", nullptr, false, "(root)"},
                    ParentCase{"explicit_parent_wins", "holder", true, "other"}),
    [](const testing::TestParamInfo<ParentCase>& info) { return std::string(info.param.name); });

TEST(ObjectManager, CreationLocksUnderLockedParentRegistersByTypeAndMarksModified)
{
    ManagerScene scene;
    CBaseObject* parent = scene.create("Node", "parent");
    // The lock is set before the child exists, so the child can only have picked it up at
    // creation.
    parent->setLocked(true);
    CBaseObject* child = scene.create("Node", "child", parent);
    EXPECT_TRUE(child->getLocked());
    EXPECT_TRUE(scene.manager->isSceneModified());

    EXPECT_EQ(scene.manager->findObject("child", 0), child);
    // The second argument is not the type id, which is 3 for "Node". The child is found with 0 and
    // 13, while 14 and 200 give null.
    EXPECT_EQ(scene.manager->findObject("child", 13), child);
    EXPECT_EQ(scene.manager->findObject("child", 14), nullptr);
    EXPECT_EQ(scene.manager->findObject("child", 200), nullptr);
    EXPECT_TRUE(scene.manager->getObjectsByTypeName("Node").contains("child"));
    QVector<CBaseObject*> list;
    scene.manager->getObjectList(QString("Node"), list);
    EXPECT_EQ(list.size(), 2);

    // Any later property change marks the scene modified again.
    scene.manager->setSceneModified(false);
    child->setPipelinePos(QPointF(3, 4));
    EXPECT_TRUE(scene.manager->isSceneModified());
}

TEST(ObjectManager, InitNamesAndUniqueSuffixes)
{
    ManagerScene scene;
    // An empty name together with an "init" entry makes the manager build the name from the type
    // name and a number.
    PropertyValueMap init{{"init", EmptyStringValue}};
    CBaseObject* first = scene.create("Node", QString(), nullptr, init);
    CBaseObject* second = scene.create("Node", QString(), nullptr, init);
    EXPECT_EQ(first->getName(), "Node#0");
    EXPECT_EQ(second->getName(), "Node#1");

    // Only the suffix is returned, without the prefix. Node#0 and Node#1 are taken, so counting
    // from 0 ends at 2.
    EXPECT_EQ(scene.manager->createUniqueID("Node", QString(), 0), "#2");
    // No object has this prefix, and the negative start is raised to 0.
    EXPECT_EQ(scene.manager->createUniqueID("Free", QString(), -4), "#0");
    scene.create("Node", "Entity#2");
    // Node#0 and Node#1 exist, Entity#2 too: with the alternative both
    // prefixes are checked, so 2 is skipped as well.
    EXPECT_EQ(scene.manager->createUniqueID("Node", "Entity", 0), "#3");
}

TEST(ObjectManager, TakenNameIsMadeUniqueInsteadOfReplacingTheOtherObject)
{
    ManagerScene scene;
    CBaseObject* a = scene.create("Node", "same");
    CBaseObject* b = scene.create("Node", "same");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getName(), "same");
    // The first object keeps its name; the later one gets the first free suffix.
    EXPECT_EQ(b->getName(), "same#0");
    EXPECT_EQ(scene.manager->findObject("same", 0), a);
    EXPECT_EQ(scene.root()->getChildren().size(), 2);
}

TEST(ObjectManager, CloneGetsItsOwnIdNameAndCustomProperties)
{
    ManagerScene scene;
    CBaseObject* parent = scene.create("Node", "parent");
    PropertyValueMap init{{"init", EmptyStringValue}};
    CBaseObject* source = scene.create("Node", QString(), parent, init);
    // Added after creation, so the clone can have it only if custom properties are copied along.
    source->getCustomProperties()->addProperty("note", text("kept"));
    CBaseObject* clone = scene.manager->cloneObject(source, false, false);
    ASSERT_NE(clone, nullptr);
    // The source was named Node#0, so the clone takes the next free number.
    EXPECT_EQ(clone->getName(), "Node#1");
    EXPECT_EQ(clone->getParent(), parent);
    EXPECT_NE(clone->getObjectID(), source->getObjectID());
    EXPECT_EQ(scene.manager->findObject(clone->getObjectID()), clone);
    EXPECT_TRUE(clone->getCustomProperties()->hasProperty("note"));
    EXPECT_EQ(scene.manager->cloneObject(scene.root(), false, false), nullptr) << "the root has no parent";
}

TEST(ObjectManager, RootIsNeverDestroyedOnItsOwn)
{
    ManagerScene scene;
    // The call is expected to do nothing: the root is still there afterwards and still of type
    // "Base".
    scene.manager->destroyObject(scene.root(), true, false);
    ASSERT_NE(scene.root(), nullptr);
    EXPECT_EQ(scene.root()->getTypeName(), "Base");
}

TEST(ObjectManager, DestroyingTheCurrentViewportHandsOverOrIsRefused)
{
    ManagerScene scene;
    CBaseObject* first = scene.create("Viewport", "view1");
    ASSERT_NE(first, nullptr);
    // The first viewport created becomes the current one without any further call.
    EXPECT_EQ(scene.manager->getViewport(), first);

    // The only viewport stays, with the notice.
    scene.manager->destroyObject(first, true, false);
    EXPECT_EQ(scene.manager->findObject("view1", 0), first);
    EXPECT_EQ(scene.host->messages, QStringList{"不能删除主视图！！"});

    CBaseObject* second = scene.create("Viewport", "view2");
    // A newly created viewport takes over as the current one, so destroying view2 below is again a
    // case of destroying the current viewport.
    EXPECT_EQ(scene.manager->getViewport(), second);
    scene.manager->destroyObject(second, true, false);
    // This time another viewport was there to hand over to, so the destruction went through and
    // view1 is current again.
    EXPECT_EQ(scene.manager->getViewport(), first);
    EXPECT_EQ(scene.manager->findObject("view2", 0), nullptr);
}

TEST(ObjectManager, SelectionComesWithALoadAndAnswersSelectedQueries)
{
    ManagerScene scene;
    CBaseObject* a = scene.create("Node", "a");
    CBaseObject* b = scene.create("Node", "b");
    EXPECT_EQ(scene.manager->getSelected(), nullptr);
    scene.manager->setSelected(a); // no selection object yet: nothing happens
    EXPECT_FALSE(a->getSelected());

    scene.manager->setLoadState(LS_LOADING);
    // A scene that is being loaded must not count as modified: the flag set here reads false again
    // once the selection has been fetched.
    scene.manager->setSceneModified(true);
    CMultiSel* selection = scene.manager->getSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(scene.manager->isSceneModified());
    EXPECT_TRUE(isDrawnId(selection->getObjectID()));
    EXPECT_EQ(selection->getName(), "MultiSelection#0");
    // Asking twice gives the same object; the selection is created once and then kept.
    EXPECT_EQ(scene.manager->getSelection(), selection);
    QVector<CBaseObject*> list;
    // Type id 1 is "Multi Selection", as the first test pins down, so this list would hold the
    // selection object if it were listed at all.
    scene.manager->getObjectList(1u, list);
    EXPECT_TRUE(list.isEmpty()) << "the selection object is never listed";

    EXPECT_EQ(scene.manager->getSelected(), nullptr);
    scene.manager->setSelected(a);
    EXPECT_EQ(scene.manager->getSelected(), a);
    EXPECT_TRUE(a->getSelected());
    // Selecting adds to what is selected. With one member getSelected() returned that member; with
    // two it returns the selection object that holds both.
    scene.manager->setSelected(b);
    EXPECT_EQ(scene.manager->getSelected(), selection);

    // Null clears the selection, and both members lose their selected flag.
    scene.manager->setSelected(nullptr);
    EXPECT_EQ(scene.manager->getSelected(), nullptr);
    EXPECT_FALSE(a->getSelected());
    EXPECT_FALSE(b->getSelected());
}

TEST(ObjectManager, CreateWithLoadAndSelectLoadsAndSelectsTheObject)
{
    ManagerScene scene;
    // Set before the creation, because without a load there is no selection object and selecting
    // does nothing.
    scene.manager->setLoadState(LS_LOADED);
    CBaseObject* node = scene.create("Node", "n", nullptr, {}, true);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isLoaded());
    EXPECT_EQ(scene.manager->getSelected(), node);
}

TEST(ObjectManager, DeleteObjectsOnParentAndChildDestroysEachOnce)
{
    ManagerScene scene;
    scene.manager->setLoadState(LS_LOADED);
    CBaseObject* parent = scene.create("Node", "parent");
    scene.create("Node", "child", parent);
    CBaseObject* keep = scene.create("Node", "keep");
    CMultiSel* selection = scene.manager->getSelection();
    selection->add(QVector<QString>{"parent", "child"});
    ASSERT_EQ(selection->getSelection().size(), 2);
    // The child is selected but left out of this list, since it is already covered by its parent.
    // Deleting both separately would reach the child a second time after the parent had taken it
    // along.
    EXPECT_EQ(selection->getModifyList().keys(), QList<QString>{"parent"});

    const int nodesBefore = scene.manager->getObjectFactory("Node")->getInstanceCount();
    // Drops the calls made while the scene was built, so only those of the deletion are counted.
    scene.host->calls.clear();
    selection->deleteObjects();
    EXPECT_EQ(scene.manager->getObjectFactory("Node")->getInstanceCount(), nodesBefore - 2);
    // Two nodes are gone, yet the host hears of one deletion, the one for the parent.
    EXPECT_EQ(scene.host->calls.filter("delete ").size(), 1) << qPrintable(scene.host->calls.join(", "));
    EXPECT_EQ(scene.manager->findObject("parent", 0), nullptr);
    EXPECT_EQ(scene.manager->findObject("child", 0), nullptr);
    EXPECT_TRUE(selection->isEmpty());
    EXPECT_EQ(scene.manager->findObject("keep", 0), keep);
}

TEST(ObjectManager, DestroyingASelectedSubtreeLeavesNoDeadMember)
{
    ManagerScene scene;
    scene.manager->setLoadState(LS_LOADED);
    CBaseObject* parent = scene.create("Node", "parent");
    CBaseObject* child = scene.create("Node", "child", parent);
    CBaseObject* other = scene.create("Node", "other");
    ASSERT_TRUE(child && other);
    CMultiSel* selection = scene.manager->getSelection();
    selection->add(child);
    selection->add(other);
    // The child goes with its parent, which was not selected itself.
    scene.manager->destroyObject(parent, true, false);
    EXPECT_EQ(selection->getSelection().keys(), QList<QString>{"other"});
    // With one member left, getSelected() returns that member again instead of the selection
    // object.
    EXPECT_EQ(scene.manager->getSelected(), other);
    // Clearing touches every member: a dead one would fail under the sanitizer.
    scene.manager->setSelected(nullptr);
    EXPECT_FALSE(other->getSelected());
}

TEST(ObjectManager, UpdatesReachRegisteredObjectsAndMarkTheScene)
{
    ManagerScene scene;
    // Nothing has joined the updates yet, so there is no one to report a change and the result is
    // false.
    EXPECT_FALSE(scene.manager->updateObject(0.25f));

    ProbeNode* quiet = scene.probe("quiet");
    ProbeNode* busy = scene.probe("busy");
    ProbeNode* leaving = scene.probe("leaving");
    quiet->joinUpdates();
    busy->joinUpdates();
    leaving->joinUpdates();
    // One node reporting a change is enough to make updateObject() return true and mark the scene
    // modified.
    busy->updateResult = true;
    // This node leaves the list in the middle of a pass, so the manager has to cope with a list
    // that shrinks while it is walked.
    leaving->leaveUpdatesOnUpdate = true;

    scene.manager->setSceneModified(false);
    EXPECT_TRUE(scene.manager->updateObject(0.5f));
    // The manager publishes the time of the current pass in its "update" property; 0.5 is exact in
    // a float, so comparing for equality is sound.
    auto* time = dynamic_cast<TProperty<float>*>(scene.manager->getProperties()->getProperty("update"));
    EXPECT_EQ(time->getValue(), 0.5f);
    EXPECT_TRUE(scene.manager->isSceneModified());
    EXPECT_EQ(quiet->updates, 1);
    EXPECT_EQ(leaving->updates, 1);

    scene.manager->updateObject(0.75f);
    EXPECT_EQ(leaving->updates, 1) << "it left the list during its update";
    EXPECT_EQ(busy->updates, 2);

    // A destroyed object leaves the list with it.
    scene.manager->destroyObject(busy, true, false);
    scene.manager->setSceneModified(false);
    // The one node that reported changes is gone, so the result is false although quiet is still
    // updated, for the third time.
    EXPECT_FALSE(scene.manager->updateObject(1.0f));
    EXPECT_EQ(quiet->updates, 3);
}

TEST(ObjectManager, PostSceneRegistrationWhileLoadingRunsOnce)
{
    ManagerScene scene;
    scene.manager->setLoadState(LS_LOADING);
    ProbeNode* node = scene.probe("node"); // its factory queues it
    ProbeNode* gone = scene.probe("gone");
    node->joinPostSceneUpdates();          // a second registration is not a second run
    EXPECT_EQ(node->postSceneUpdates, 0);
    scene.manager->destroyObject(gone, true, false);
    // Only node is left, and only once: its second registration added nothing, and gone left the
    // queue when it was destroyed.
    EXPECT_EQ(scene.manager->getPostSceneList(), QVector<CBaseObject*>{node});

    scene.manager->setLoadState(LS_LOADED);
    scene.manager->runPostSceneUpdates();
    EXPECT_EQ(node->postSceneUpdates, 1);
    EXPECT_TRUE(scene.manager->getPostSceneList().isEmpty());
    // The run before emptied the queue, so this one finds nothing to call.
    scene.manager->runPostSceneUpdates();
    EXPECT_EQ(node->postSceneUpdates, 1);

    // Once loaded, registration runs at once.
    node->joinPostSceneUpdates();
    EXPECT_EQ(node->postSceneUpdates, 2);
    EXPECT_TRUE(scene.manager->getPostSceneList().isEmpty());
}

namespace {

// Writes down each call with its arguments and gives preset answers. Enter answers true and move
// false, the opposite of what the manager returns for a widget without a handler, so the source of
// an answer can be told.
class RecordingHandler : public IDragDropHandler {
public:
    QStringList calls;
    bool enterAnswer = true;
    bool moveAnswer = false;
    bool onDragEnter() override
    {
        calls << "enter";
        return enterAnswer;
    }
    void onDragLeave() override { calls << "leave"; }
    bool onDragMove(unsigned int keys, const QPoint& position) override
    {
        calls << QString("move %1 %2,%3").arg(keys).arg(position.x()).arg(position.y());
        return moveAnswer;
    }
    void onDragDropped(const QPoint& position) override
    {
        calls << QString("drop %1,%2").arg(position.x()).arg(position.y());
    }
};

} // namespace

TEST(ObjectManager, DragEventsGoToTheWidgetsHandler)
{
    ManagerScene scene;
    RecordingHandler handler;
    // Two ints whose addresses serve as widget keys; widget gets a handler and bare does not.
    int widget = 0;
    int bare = 0;
    scene.manager->registerDragDropHandler(&widget, &handler);

    EXPECT_FALSE(scene.manager->onDragEnter(&widget)) << "no scene loaded";
    EXPECT_TRUE(handler.calls.isEmpty());

    scene.manager->setLoadState(LS_LOADED);
    EXPECT_TRUE(scene.manager->onDragEnter(&widget));
    EXPECT_FALSE(scene.manager->onDragMove(&widget, 2, QPoint(3, 4)));
    EXPECT_TRUE(scene.manager->onDragMove(&bare, 2, QPoint(3, 4))) << "no handler accepts";
    // The call names no widget, so the manager has to remember which one the drag entered.
    scene.manager->onDragLeave();
    scene.manager->onDragLeave(); // the drag widget is cleared: no second leave
    // Without a handler entering is refused, whereas a move over the same widget was accepted
    // above.
    EXPECT_FALSE(scene.manager->onDragEnter(&bare));
    scene.manager->onDragDropped(&widget, QPoint(7, 8));
    EXPECT_EQ(handler.calls, (QStringList{"enter", "move 2 3,4", "leave", "drop 7,8"}));

    // A null handler is enough here: the entry is removed by its widget, and entering is refused
    // from then on.
    scene.manager->unregisterDragDropHandler(&widget, nullptr);
    EXPECT_FALSE(scene.manager->onDragEnter(&widget));
}

TEST(ObjectManager, TreeFillInsertsParentsBeforeChildrenUnderTheProjectName)
{
    ManagerScene scene;
    scene.manager->getProjectOptions()->projectName = "Pipeline";
    scene.manager->setLoadState(LS_LOADED);
    CBaseObject* b = scene.create("Node", "b");
    scene.create("Node", "a");
    // Created last but placed under b, so an insert in plain order of creation would fail the
    // comparison below.
    scene.create("Node", "b1", b);
    scene.manager->getSelection(); // a child of the root that the tree never shows
    scene.host->calls.clear();
    scene.manager->fillTreeView();
    // Each parent is followed at once by its children, so b1 comes before a. The siblings appear
    // as they were created, b before a, and not by name.
    EXPECT_EQ(scene.host->calls, (QStringList{"clear", "tree Pipeline", "insert (root)/b", "insert b/b1",
                                              "insert (root)/a"}));
    // The root keeps the handle of the host's top tree item, which is where its children are
    // inserted.
    EXPECT_EQ(scene.root()->getSceneTreeItemHandle(), &scene.host->treeRoot);

    scene.manager->setShellSystem(nullptr);
    scene.manager->fillTreeView(); // nothing to fill without a host
}
