/*
 * Checks how object factories define properties, pick names, list options, and create, clone,
 * count and destroy scene objects. Each test builds its own Scene, so nothing carries over between
 * tests, and a factory made locally is declared after the scene so that it is destroyed before it.
 * RecordingFactory sits in front of the base factory: calls pass through it, leaving behind the
 * value map that cloneObject hands to createObject and the load states announced by the scene
 * manager.
 */
#include "SceneFixture.h"

#include <gtest/gtest.h>

using namespace SceneTest;

namespace {

// Keeps the value maps it is asked to create from and the load states it hears.
class RecordingFactory : public CBaseObjectFactory {
public:
    using CBaseObjectFactory::CBaseObjectFactory;
    // Overwritten by each createObject call, so after cloneObject it holds the clone's map and no
    // longer the one the source was made from.
    PropertyValueMap lastValues;
    std::vector<int> loadStates;

    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        // Copied before the base class runs, because values is a mutable reference and the record
        // must show what the caller passed in.
        lastValues = values;
        return CBaseObjectFactory::createObject(parent, values);
    }

protected:
    void onSceneLoadStateChange(const IPropertyBase* sender, CAny value) override
    {
        CBaseObjectFactory::onSceneLoadStateChange(sender, value);
        loadStates.push_back(any_cast<int>(value));
    }
};

QStringList optionTexts(const QVector<SPropertyOption>& options)
{
    QStringList texts;
    for (const SPropertyOption& option : options)
        texts << option.text;
    return texts;
}

} // namespace

TEST(ObjectFactory, BaseDefinitionsAndTheFirstDefinitionWins)
{
    Scene scene;
    CBaseObjectFactory factory(scene.base.get(), nullptr);
    EXPECT_EQ(factory.getTypeName(), "Base");
    // An exact count: adding or dropping a base definition means changing this number. The table
    // below covers ten of the eighteen.
    EXPECT_EQ(factory.getPropertyDefinitions().size(), 18u);

    struct { const char* name; EPropertyType type; bool read, write, track; } table[] = {
        {"object_id", PT_UNSIGNED_INT, false, false, false}, {"name", PT_STRING, true, true, true},
        {"layer", PT_INT, true, true, true},                 {"typename", PT_STRING, true, false, true},
        {"parent", PT_UNSIGNED_LONG, false, false, true},    {"selected", PT_BOOL, false, false, false},
        {"loaded", PT_BOOL, false, false, false},            {"locked", PT_BOOL, false, false, true},
        {"enable_work", PT_BOOL, true, true, true},          {"last_error_msg", PT_STRING, true, false, true}};
    for (const auto& row : table) {
        const CPropertyDef* def = factory.findPropertyDefinition(row.name);
        ASSERT_NE(def, nullptr) << row.name;
        EXPECT_EQ(def->getType(), row.type) << row.name;
        EXPECT_EQ(def->canRead(), row.read) << row.name;
        EXPECT_EQ(def->canWrite(), row.write) << row.name;
        EXPECT_EQ(def->getTrackChanges(), row.track) << row.name;
    }
    // These compare pointers. The definition refers to the live list instead of a copy, so names
    // added to that list later are offered too.
    EXPECT_EQ(factory.findPropertyDefinition("layer")->getOptions(), scene.manager->getLayerNames());
    EXPECT_EQ(factory.findPropertyDefinition("post_work_object")->getOptions(), factory.getObjectNameOptions());

    // Type, display name and flags all differ from the held definition, so the checks below show
    // that the call returns the old one and discards the new arguments.
    CPropertyDef* again = factory.addPropertyDefinition("name", "Other", "other", PT_INT, false, false, false);
    EXPECT_EQ(again, factory.findPropertyDefinition("name"));
    EXPECT_EQ(again->getDisplayName(), "Name");
    EXPECT_EQ(again->getType(), PT_STRING);
    EXPECT_TRUE(again->canWrite());
}

TEST(ObjectFactory, UniqueNamesTakeTheFirstFreeNumber)
{
    Scene scene;
    scene.create(nullptr, "Node#0");
    scene.create(nullptr, "Node#2");
    EXPECT_EQ(scene.nodes->createUniqueID("Node", 0), "Node#1");
    EXPECT_EQ(scene.nodes->createUniqueID("Node", 3), "Node#3");
    // A result is not reserved: #3 was handed out by the previous call but no object took it.
    // Counting from 2, which is taken, arrives at #3 again.
    EXPECT_EQ(scene.nodes->createUniqueID("Node", 2), "Node#3");
    scene.create(nullptr, "Node#1");
    EXPECT_EQ(scene.nodes->createUniqueID("Node", 0), "Node#3");
}

TEST(ObjectFactory, OptionListsAreSortedWithNone)
{
    Scene scene;
    scene.create(nullptr, "AlgorithmNoise#0");
    scene.create(nullptr, "WorkingImageEntity", {}, scene.entities.get());
    scene.create(nullptr, "ImageEntity#0", {}, scene.entities.get());
    // The nodes factory also lists objects created through scene.entities. NONE is sorted in among
    // the names, not put first.
    EXPECT_EQ(optionTexts(*scene.nodes->getObjectNameOptions()),
              (QStringList{"AlgorithmNoise#0", "ImageEntity#0", "NONE", "WorkingImageEntity"}));
    EXPECT_EQ(optionTexts(*scene.nodes->getEntityNameOptions()),
              (QStringList{"ImageEntity#0", "NONE", "WorkingImageEntity"}));
    const SPropertyOption& first = scene.nodes->getObjectNameOptions()->front();
    EXPECT_EQ(any_cast<QString>(first.value), "AlgorithmNoise#0");

    // post_work_object offers these names.
    TestNode* node = scene.create(nullptr, "Node");
    node->getProperty("post_work_object")->setOptionText("ImageEntity#0");
    EXPECT_EQ(node->getProperty("post_work_object")->getOptionText(), "ImageEntity#0");
}

TEST(ObjectFactory, CloneStartsFromThePropertyMapWithInit)
{
    Scene scene;
    RecordingFactory factory(scene.base.get(), nullptr);
    CBaseObject* parent = scene.root;
    // selected and modified start as true so that finding them false on the clone proves a reset,
    // while name and layer must come through.
    PropertyValueMap start = values({{"name", SPropertyValue(PT_STRING, CAny(QString("Source")))},
                                     {"layer", SPropertyValue(PT_INT, CAny(2))},
                                     {"selected", SPropertyValue(PT_BOOL, CAny(true))},
                                     {"modified", SPropertyValue(PT_BOOL, CAny(true))}});
    CBaseObject* source = factory.createObject(&parent, start);
    // Loading, highlighting and attaching the source give it state that a clone must not inherit;
    // otherwise those checks would pass on defaults alone.
    source->load(true);
    source->setHighlighted(true);
    source->setParent(scene.root);
    ASSERT_TRUE(source->getSelected());

    CBaseObject* clone = factory.cloneObject(&parent, source);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(factory.lastValues.contains("init"));
    EXPECT_EQ(factory.lastValues["init"].type, PT_STRING);
    for (const char* key : {"parent", "selected", "modified", "loaded", "destroyed", "highlighted"})
        EXPECT_FALSE(factory.lastValues.contains(key)) << key;
    // The pointer passed in names the root, yet the clone starts detached. Attaching it is a
    // separate setParent call, as was done for the source.
    EXPECT_EQ(clone->getParent(), nullptr);
    EXPECT_FALSE(clone->getSelected());
    EXPECT_FALSE(clone->isLoaded());
    EXPECT_FALSE(clone->isModified());
    EXPECT_EQ(clone->getLayer(), 2);
    EXPECT_EQ(clone->getName(), "Source");
    EXPECT_EQ(factory.getInstanceCount(), 2);

    factory.destroyObject(clone);
    source->destroy(true);
    EXPECT_EQ(factory.getInstanceCount(), 0);
    EXPECT_EQ(scene.root->findChild("Source", false), nullptr);
}

TEST(ObjectFactory, InstanceCountFollowsCreateAndDestroy)
{
    Scene scene;
    CBaseObjectFactory factory(scene.base.get(), nullptr);
    PropertyValueMap none;
    CBaseObject* objects[3];
    for (CBaseObject*& object : objects)
        object = factory.createObject(nullptr, none);
    EXPECT_EQ(objects[0]->getTypeName(), "Base");
    EXPECT_EQ(objects[0]->getParent(), nullptr);
    factory.destroyObject(objects[1]);
    EXPECT_EQ(factory.getInstanceCount(), 2);
    factory.destroyObject(objects[0]);
    factory.destroyObject(objects[2]);
}

TEST(ObjectFactory, LoadStateReachesFactoriesMadeAfterTheManager)
{
    Scene scene;
    RecordingFactory factory(scene.base.get(), nullptr);
    scene.manager->setLoadState(LS_LOADING);
    scene.manager->setLoadState(LS_LOADED);
    // LS_LOADING arrives as 1 and LS_LOADED as 2, once each and in the order they were set.
    EXPECT_EQ(factory.loadStates, (std::vector<int>{1, 2}));
}

TEST(ObjectFactory, DuplicateAndObjectDirectory)
{
    Scene scene;
    CBaseObjectFactory factory(scene.base.get(), nullptr);
    factory.setTypeID(7);
    std::unique_ptr<CBaseObjectFactory> copy(factory.duplicate(nullptr));
    EXPECT_EQ(copy->getTypeID(), 7u);
    EXPECT_EQ(copy->getTypeName(), "Base");

    EXPECT_TRUE(factory.getObjectDirectory().isEmpty());
    factory.setObjectDirectory("objects/base");
    // The copy was made before the directory was set and still sees it, because the value lives in
    // the manager's project options under the type name "Base", not in either factory.
    EXPECT_EQ(copy->getObjectDirectory(), "objects/base");
    EXPECT_EQ(scene.manager->getProjectOptions()->objectDirectories.value("Base"), "objects/base");
}
