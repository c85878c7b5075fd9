/*
 * Exercises the object model through the scene fixture: names, parent links, locks, work chains,
 * error codes, property maps and destruction. Each test builds its own Scene, so nothing carries
 * over between them. Nodes come from Scene::create, which registers the name, links the child and
 * attaches the manager's property listener; a change made through a setter can then be seen in the
 * manager's name table, the host's call list, the scene's modified flag or the log's warnings. The
 * work tests give several nodes one shared vector as workLog, so the order of its entries is the
 * order in which the nodes ran.
 */
#include "SceneFixture.h"

#include "scene/CConsole.h"

#include <gtest/gtest.h>

using namespace SceneTest;

namespace {

// A console command that records who ran it.
class MarkCommand : public ICmdTarget {
public:
    QStringList marks;
    QVariant onCommand(const QString&, int count, const SCommandParam* const params, bool*, QVariant) override
    {
        // The parameter array is read only when count is above zero. A command without parameters
        // adds a null string, so the number of entries still equals the number of runs.
        marks << (count > 0 ? params[0].value : QString());
        return QVariant(true);
    }
};

} // namespace

TEST(BaseObject, NameIsTrimmedUniqueAndNeverEmpty)
{
    Scene scene;
    TestNode* other = scene.create(nullptr, "Other");
    TestNode* node = scene.create(nullptr, "Node#0");

    // A successful rename has three visible effects, checked below: the trimmed name on the node,
    // the swapped entry in the manager's table and the new text sent to the host's tree.
    node->setName("  Node#1  ");
    EXPECT_EQ(node->getName(), "Node#1");
    EXPECT_EQ(scene.manager->findObject("Node#1", 0), node);
    EXPECT_EQ(scene.manager->findObject("Node#0", 0), nullptr);
    EXPECT_TRUE(scene.shell->calls.contains("text Node#1"));

    // Five names the setter must drop: empty, blanks only, one that is taken, one that is taken
    // once its blank and tab are trimmed, and the node's own current name. Trimming has to come
    // before the test for duplicates, or " Other\t" would pass as a new name.
    const char* refused[] = {"", "   ", "Other", " Other\t", "Node#1"};
    for (const char* name : refused) {
        node->setName(name);
        EXPECT_EQ(node->getName(), "Node#1") << '"' << name << '"';
    }
    // FakeObjectManager::registerObjectName inserts without asking for an earlier owner, so the
    // setter itself has to turn duplicates away for this entry to survive.
    EXPECT_EQ(other->getName(), "Other");
    EXPECT_EQ(scene.manager->findObject("Other", 0), other);
}

TEST(BaseObject, LoadedRenameReloadsUnderTheNewName)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node#0");
    TestNode* child = scene.create(node, "Child");
    node->load(true);
    node->loadAllChildren(false);
    ASSERT_TRUE(child->isLoaded());

    // This name needs trimming as well, so the loaded case is held to the same rule as the
    // unloaded one. Afterwards both the node and its child must be loaded, as they were before the
    // rename.
    node->setName("\tRenamed ");
    EXPECT_EQ(node->getName(), "Renamed");
    EXPECT_TRUE(node->isLoaded());
    EXPECT_TRUE(child->isLoaded());
}

TEST(BaseObject, RenameReKeysTheChildInItsPlace)
{
    Scene scene;
    TestNode* parent = scene.create(nullptr, "Parent");
    scene.create(parent, "A");
    TestNode* b = scene.create(parent, "B");
    scene.create(parent, "C");

    b->setName("Z");
    EXPECT_EQ(parent->findChild("Z", false), b);
    EXPECT_EQ(parent->findChild("B", false), nullptr);
    // The keys are compared in order: Z stands in B's old place. Removing B and appending Z would
    // give A, C, Z, and so would sorting by name.
    EXPECT_EQ(parent->getChildren().keys(), (QStringList{"A", "Z", "C"}));
    // Z is a grandchild of the root, so it is found when the second argument asks for a deep
    // search and not when only direct children are looked at.
    EXPECT_EQ(scene.root->findChild("Z", true), b);
    EXPECT_EQ(scene.root->findChild("Z", false), nullptr);
}

TEST(BaseObject, LockSpreadsToDescendantsAndRelatedObjects)
{
    Scene scene;
    TestNode* top = scene.create(nullptr, "Top");
    TestNode* middle = scene.create(top, "Middle");
    TestNode* leaf = scene.create(middle, "Leaf");
    TestNode* entity = scene.create(nullptr, "Entity", {}, scene.entities.get());
    TestNode* bystander = scene.create(nullptr, "Bystander");
    // Entity is no descendant of Top; what ties it to the lock is this list, which Middle returns
    // from getContextObjectList. The second entry has a null object, which the spreading of the
    // lock must skip.
    middle->related = {SContextObject(SContextObject::Input, entity, "input image entity"),
                       SContextObject(SContextObject::Output, nullptr, "missing")};

    top->setLocked(true);
    for (TestNode* n : {top, middle, leaf, entity})
        EXPECT_TRUE(n->getLocked()) << n->getName().toStdString();
    EXPECT_FALSE(bystander->getLocked());
    EXPECT_FALSE(scene.root->getLocked());
    // The shell records colours in hexadecimal. Leaf is locked but was not loaded, the case for
    // which the colour table in LastErrorColoursAndNameLists also expects 0x8080FF.
    EXPECT_TRUE(scene.shell->calls.contains("colour Leaf 8080ff"));

    // A child made under a locked parent is locked too.
    EXPECT_TRUE(scene.create(leaf, "Late")->getLocked());

    // Unlocking has to travel the same routes as locking, including the one through Middle's
    // related objects to Entity.
    top->setLocked(false);
    for (TestNode* n : {top, middle, leaf, entity})
        EXPECT_FALSE(n->getLocked()) << n->getName().toStdString();
}

TEST(BaseObject, ModifiedFlagOnlyEverSetsTheSceneFlag)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node");
    // Without the manager's listener only the owner setter acts.
    node->getProperties()->removeListener(scene.manager->getGlobalPropertyListener());
    // The flag is cleared once the node exists, so the first check below cannot pass on something
    // left over from creating it.
    scene.manager->setSceneModified(false);
    node->setModified(true);
    EXPECT_TRUE(scene.manager->isSceneModified());
    // The scene flag stands for all objects together. One object becoming unmodified says nothing
    // about the others, so it must not clear the flag.
    node->setModified(false);
    EXPECT_FALSE(node->isModified());
    EXPECT_TRUE(scene.manager->isSceneModified());
}

TEST(BaseObject, TrackedChangesMarkTheSceneModified)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node");
    TestNode* other = scene.create(nullptr, "Other");
    scene.manager->setSceneModified(false);
    node->setSelected(true); // not tracked
    other->load(true);       // not tracked
    EXPECT_FALSE(scene.manager->isSceneModified());
    node->setPipelinePos(QPointF(4, 2));
    EXPECT_TRUE(scene.manager->isSceneModified());

    scene.manager->setSceneModified(false);
    // Adding a custom property counts as a change too. Scene::create attaches the manager's
    // listener to both property sets, and this one reports through the custom set.
    node->getCustomProperties()->addProperty("gain", PT_REAL);
    EXPECT_TRUE(scene.manager->isSceneModified());
}

TEST(BaseObject, WorkChainRunsScriptAndFollowUpEvenWhenWorkIsDisabled)
{
    Scene scene;
    MarkCommand mark;
    ASSERT_TRUE(scene.base->getConsole()->registerCommand("mark", SCommandDesc(&mark)));
    std::vector<QString> worked;

    TestNode* next = scene.create(nullptr, "Next");
    TestNode* node = scene.create(nullptr, "Node",
                                  values({{"enable_work", SPropertyValue(PT_BOOL, CAny(false))},
                                          {"post_script", SPropertyValue(PT_STRING, CAny(QString("  mark -who Node ")))},
                                          {"post_work_object", SPropertyValue(PT_STRING, CAny(QString("Next")))}}));
    TestNode* child = scene.create(node, "Child");
    // The log is attached only after creation, so work set off by the creation values themselves
    // would not be recorded.
    for (TestNode* n : {next, node, child})
        n->workLog = &worked;

    // With enable_work off the children are skipped, while the post script and the follow-up still
    // run. Node appears in the log because TestNode::work records the name before it calls the
    // base class.
    node->work(true);
    EXPECT_EQ(worked, (std::vector<QString>{"Node", "Next"})); // the child did not run
    // The script was given with blanks around it and still ran. The console passed "Node", the
    // value of -who, as the first parameter.
    EXPECT_EQ(mark.marks, QStringList{"Node"});

    worked.clear();
    node->enableWork(true);
    EXPECT_TRUE(node->canWork());
    // With work enabled the child runs between the node and the follow-up, so children come before
    // post_work_object.
    node->work(true);
    EXPECT_EQ(worked, (std::vector<QString>{"Node", "Child", "Next"}));

    // "NONE" runs nobody; naming an object runs it at once.
    worked.clear();
    node->getProperties()->setValueMap(values({{"post_work_object", SPropertyValue(PT_STRING, CAny(QString("NONE")))}}));
    node->work(true);
    EXPECT_EQ(worked, (std::vector<QString>{"Node", "Child"}));
    worked.clear();
    node->getProperties()->setValueMap(values({{"post_work_object", SPropertyValue(PT_STRING, CAny(QString("Next")))}}));
    EXPECT_EQ(worked, std::vector<QString>{"Next"});

    // The command target was declared after the scene and is destroyed before it. Unregistering
    // here keeps the console from holding a pointer to a dead object.
    scene.base->getConsole()->unregisterCommand("mark", &mark);
}

TEST(BaseObject, WorkChainThatComesBackStopsWithAWarning)
{
    Scene scene;
    std::vector<QString> worked;
    TestNode* a = scene.create(nullptr, "A", values({{"post_work_object", SPropertyValue(PT_STRING, CAny(QString("B")))}}));
    TestNode* b = scene.create(nullptr, "B", values({{"post_work_object", SPropertyValue(PT_STRING, CAny(QString("A")))}}));
    a->workLog = &worked;
    b->workLog = &worked;

    // A runs B, and B runs A again. The second A is logged because TestNode::work records before
    // the base class gets control; the base class then finds A still running, warns and ends the
    // chain.
    a->work(true);
    EXPECT_EQ(worked, (std::vector<QString>{"A", "B", "A"}));
    // Stops the test if the list is empty, since front() on an empty list is undefined.
    ASSERT_EQ(scene.log.warnings.size(), 1);
    EXPECT_TRUE(scene.log.warnings.front().contains("A"));
    // The running mark has to be taken off when the chain ends, or the next run of A would look
    // like another loop.
    EXPECT_FALSE(a->isWorkRunning());

    // Pointing an object's follow-up at itself runs it once.
    worked.clear();
    // Setting the value starts B at once, and B's follow-up is B again. That gives two log
    // entries, the second written just before the loop is noticed, and one more warning on top of
    // the earlier one.
    b->getProperties()->setValueMap(values({{"post_work_object", SPropertyValue(PT_STRING, CAny(QString("B")))}}));
    EXPECT_EQ(worked, (std::vector<QString>{"B", "B"}));
    EXPECT_EQ(scene.log.warnings.size(), 2);
}

namespace {

// The property holds a name and not a pointer, so an object may name a follow-up that is created
// later, as A does with B in the test above.
SPropertyValue nextObject(const QString& name) { return SPropertyValue(PT_STRING, CAny(name)); }

} // namespace

// The workers run a chain from its first object and read only that object's
// code, so a failure anywhere down the chain must reach it.
TEST(BaseObject, FailureThreeLinksDownAPostWorkChainReachesItsStart)
{
    Scene scene;
    TestNode* d = scene.create(nullptr, "D");
    TestNode* c = scene.create(nullptr, "C", values({{"post_work_object", nextObject("D")}}));
    TestNode* b = scene.create(nullptr, "B", values({{"post_work_object", nextObject("C")}}));
    TestNode* a = scene.create(nullptr, "A", values({{"post_work_object", nextObject("B")}}));
    d->failCode = -6;
    d->failText = "Save failed";

    // The calls nest as A, B, C, D. D sets -6 and each caller takes over the code and the text as
    // its follow-up returns, so they pass through C and B before they reach A.
    a->work(true);
    for (TestNode* n : {a, b, c, d}) {
        QString text;
        EXPECT_EQ(n->getLastError(&text), -6) << n->getName().toStdString();
        EXPECT_EQ(text, "Save failed") << n->getName().toStdString();
    }
}

TEST(BaseObject, FailureOfAChildReachesTheParentAndTheFirstFailureWins)
{
    Scene scene;
    TestNode* next = scene.create(nullptr, "Next");
    TestNode* parent = scene.create(nullptr, "Parent", values({{"post_work_object", nextObject("Next")}}));
    TestNode* first = scene.create(parent, "First");
    TestNode* second = scene.create(parent, "Second");
    second->failCode = -2;
    second->failText = "child failed";
    next->failCode = -5;
    next->failText = "follow-up failed";
    (void)first;

    // The order is First, Second, Next. First leaves no failure, Second's -2 is taken by Parent,
    // and Next's -5 comes too late to replace it. A rule by which the last or the lowest code wins
    // would give -5 instead.
    parent->work(true);
    QString text;
    EXPECT_EQ(parent->getLastError(&text), -2);
    EXPECT_EQ(text, "child failed");
}

TEST(BaseObject, ObjectKeepsItsOwnFailureOverTheChains)
{
    Scene scene;
    TestNode* next = scene.create(nullptr, "Next");
    TestNode* node = scene.create(nullptr, "Node", values({{"post_work_object", nextObject("Next")}}));
    node->failCode = -3;
    node->failText = "own";
    next->failCode = -6;
    next->failText = "later";

    // TestNode::work sets -3 before the base class starts the chain, so Node already has a failure
    // when Next reports -6. A code from the chain may fill an empty place but not overwrite one.
    node->work(true);
    QString text;
    EXPECT_EQ(node->getLastError(&text), -3);
    EXPECT_EQ(text, "own");
}

TEST(BaseObject, ObjectWhoseWorkIsOffIsNotConsulted)
{
    Scene scene;
    TestNode* next = scene.create(nullptr, "Next", values({{"enable_work", SPropertyValue(PT_BOOL, CAny(false))}}));
    TestNode* node = scene.create(nullptr, "Node", values({{"post_work_object", nextObject("Next")}}));
    // A failure left over from an earlier run of the follow-up.
    next->setLastError(-6, "stale");

    // Next is the follow-up, but with its work off the -6 it holds is no result of this run. Node
    // must therefore end with code 0 and an empty text.
    node->work(true);
    QString text;
    EXPECT_EQ(node->getLastError(&text), 0);
    EXPECT_EQ(text, "");

    // Children of an object whose own work is off do not run, so their codes
    // say nothing about this run either.
    TestNode* parent = scene.create(nullptr, "Parent", values({{"enable_work", SPropertyValue(PT_BOOL, CAny(false))}}));
    TestNode* child = scene.create(parent, "Child");
    child->setLastError(-1, "stale child");
    parent->work(true);
    EXPECT_EQ(parent->getLastError(nullptr), 0);
}

TEST(BaseObject, SuccessfulChainLeavesNoCode)
{
    Scene scene;
    TestNode* next = scene.create(nullptr, "Next");
    TestNode* node = scene.create(nullptr, "Node", values({{"post_work_object", nextObject("Next")}}));
    scene.create(node, "Child");
    // Only codes below zero pass up a chain, so this 3 must not turn up on Node.
    next->setLastError(3, "a positive code is no failure");
    node->work(true);
    EXPECT_EQ(node->getLastError(nullptr), 0);
}

TEST(BaseObject, LayerChangesOnlyThroughCreationValues)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node");
    // The setter has no effect on an existing object: the layer stays 0. The second node shows
    // that the same number is accepted when it comes with the creation values.
    node->setLayer(3);
    EXPECT_EQ(node->getLayer(), 0);
    TestNode* layered = scene.create(nullptr, "Layered", values({{"layer", SPropertyValue(PT_INT, CAny(3))}}));
    EXPECT_EQ(layered->getLayer(), 3);
    EXPECT_EQ(layered->getProperty("layer")->getOptionText(), "Layer 3");
}

TEST(BaseObject, HighlightNeedsALoadedObject)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node");
    // On an unloaded object the request is dropped without an error, so a caller has to load first
    // and then highlight.
    node->setHighlighted(true);
    EXPECT_FALSE(node->isHighlighted());
    node->load(true);
    node->setHighlighted(true);
    EXPECT_TRUE(node->isHighlighted());
}

TEST(BaseObject, PropertyMapLeavesOutRuntimeState)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node", values({{"post_script", SPropertyValue(PT_STRING, CAny(QString("help")))}}));
    CPropertyDef flagDef("__flag_dirty", "", "", PT_BOOL, false, false, false);
    node->getProperties()->addProperty(new TProperty<bool>(&flagDef, true));
    node->getCustomProperties()->addProperty("extra", PT_INT);

    PropertyValueMap map;
    node->getPropertyMap(map);
    // The list is exact, so a property that starts or stops being exported shows up here. Absent
    // are loaded and parent, the __flag_dirty property added above, and extra, which lives in the
    // separate custom set.
    EXPECT_EQ(map.keys(), (QList<QString>{"enable_work", "last_error_code", "last_error_msg", "layer", "locked",
                                          "name", "object_id", "pipelinepos", "post_script", "post_work_object",
                                          "pre_script", "typename"}));
    // This is the type name given to the factory; the object merely happens to have the same name.
    EXPECT_EQ(any_cast<QString>(map["typename"].value), "Node");
    EXPECT_EQ(any_cast<QString>(map["post_script"].value), "help");
    node->getProperties()->removeProperty("__flag_dirty"); // the definition dies with this test
}

TEST(BaseObject, LastErrorColoursAndNameLists)
{
    Scene scene;
    TestNode* a = scene.create(nullptr, "A", values({{"last_error_code", SPropertyValue(PT_INT, CAny(-3))},
                                                     {"last_error_msg", SPropertyValue(PT_STRING, CAny(QString("no source")))}}));
    TestNode* a1 = scene.create(a, "A1");
    scene.create(a1, "A11");
    scene.create(a, "E", {}, scene.entities.get());
    scene.create(a, "A2");

    // A null pointer asks for the code alone; with a string the message is filled in as well.
    EXPECT_EQ(a->getLastError(nullptr), -3);
    QString message;
    EXPECT_EQ(a->getLastError(&message), -3);
    EXPECT_EQ(message, "no source");

    QVector<QString> names;
    // Type 0 means no filter. The walk is depth first with the object itself in front, so A11
    // comes right after A1 and before A1's siblings E and A2.
    a->getNameList(names, 0);
    EXPECT_EQ(names, (QVector<QString>{"A", "A1", "A11", "E", "A2"}));
    names.clear();
    // The filter decides what is listed, not where the walk goes: A has type 13 and is left out,
    // yet its child E of type 14 is found.
    a->getNameList(names, 14);
    EXPECT_EQ(names, QVector<QString>{"E"});

    struct { bool loaded, locked; unsigned int colour; } table[] = {
        {true, true, 0xFF}, {true, false, 0}, {false, true, 0x8080FF}, {false, false, 0x808080}};
    for (const auto& row : table) {
        // Both flags are handed in as values, so the four combinations can be tried on one object
        // without calling load or setLocked.
        a1->getProperties()->initValueMap(values({{"loaded", SPropertyValue(PT_BOOL, CAny(row.loaded))},
                                                  {"locked", SPropertyValue(PT_BOOL, CAny(row.locked))}}));
        EXPECT_EQ(a1->getTextColourInt(), row.colour);
    }

    EXPECT_EQ(a->getBasicObjectType(), OT_SCENE);
    // The answer comes from the factory's capabilities. The fixture's factory sets
    // CapabilityDeletable and nothing else, which covers 0x20 but not 0x01.
    EXPECT_TRUE(a->supports(0x20));
    EXPECT_FALSE(a->supports(0x01));
}

TEST(BaseObject, ReparentingMovesTheChildAndRefusesCycles)
{
    Scene scene;
    TestNode* a = scene.create(nullptr, "A");
    TestNode* b = scene.create(a, "B");
    TestNode* c = scene.create(nullptr, "C");

    // A move has to change three things together: the child's parent link, the old parent's child
    // table and the new parent's.
    b->setParent(c);
    EXPECT_EQ(b->getParent(), c);
    EXPECT_EQ(a->findChild("B", false), nullptr);
    EXPECT_EQ(c->findChild("B", false), b);

    // Accepting this would make b and c each other's parent, and a walk up the tree would never
    // reach the root. The next call is the shortest such loop, and each refusal logs one warning.
    c->setParent(b); // b is c's child: refused
    a->setParent(a);
    EXPECT_EQ(c->getParent(), scene.root);
    EXPECT_EQ(a->getParent(), scene.root);
    EXPECT_EQ(scene.log.warnings.size(), 2);

    // A parent set as a value of the property is refused the same way.
    c->getProperty("parent")->setAnyValue(CAny(reinterpret_cast<unsigned long>(b)));
    EXPECT_EQ(c->getParent(), scene.root);
    // The child table is checked besides the parent link, because a refused value must not leave c
    // listed under b while c still points to the root.
    EXPECT_EQ(b->getChildren().size(), 0);
}

TEST(BaseObject, DestroyDetachesAndTakesTheSubtree)
{
    Scene scene;
    TestNode* a = scene.create(nullptr, "A");
    TestNode* b = scene.create(a, "B");
    scene.create(b, "B1");
    scene.create(b, "B2");
    EXPECT_EQ(scene.nodes->getInstanceCount(), 5); // the root too
    b->getCustomProperties()->addProperty("note", PT_STRING);

    // Takes B, B1 and B2 out of the five counted instances, which leaves the root and A. Their
    // names must go from the manager's table too, or lookups would return pointers to destroyed
    // objects.
    b->destroy(true);
    EXPECT_EQ(a->findChild("B", false), nullptr);
    EXPECT_EQ(scene.manager->findObject("B1", 0), nullptr);
    EXPECT_EQ(scene.manager->findObject("B", 0), nullptr);
    EXPECT_EQ(scene.nodes->getInstanceCount(), 2);

    // The property of this name was added to b alone, so a has nothing to delete. Once a has its
    // own, adding the name again is refused.
    EXPECT_FALSE(a->deleteCustomProperty("note"));
    a->getCustomProperties()->addProperty("note", PT_STRING);
    EXPECT_FALSE(a->addCustomProperty("note", "String"));
    EXPECT_TRUE(a->addCustomProperty("other", "String"));
    EXPECT_TRUE(a->deleteCustomProperty("note"));
    EXPECT_FALSE(a->getCustomProperties()->hasProperty("note"));
}

TEST(BaseObject, MismatchedValueGoesToTheEngineLog)
{
    Scene scene;
    TestNode* node = scene.create(nullptr, "Node");
    // One value has the wrong type and one the right type. The mismatch costs only its own entry:
    // the name stays, and the position is still set.
    node->getProperties()->setValueMap(values({{"name", SPropertyValue(PT_INT, CAny(4))},
                                               {"pipelinepos", SPropertyValue(PT_POINTF, CAny(QPointF(1, 1)))}}));
    EXPECT_EQ(node->getName(), "Node");
    EXPECT_EQ(node->getPipelinePos(), QPointF(1, 1));
    ASSERT_EQ(scene.log.warnings.size(), 1);
    EXPECT_EQ(scene.log.warnings.front(),
              "PropertySet::setValueMap: Property name mismatched type; incoming type: 'int', property type: 'String'");
}
