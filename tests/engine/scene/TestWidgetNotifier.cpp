/*
 * Checks the widget notifier node through a fixture scene: first the settings and property
 * definitions its factory publishes, then the names and entity a new node starts with, then what
 * its work() does. Nodes are created through the scene by type name, and the last test reads the
 * effects back from the host's call log and a probe child's counter.
 */
#include "ManagerFixture.h"

#include "scene/CWidgetNotifier.h"

#include <gtest/gtest.h>

using namespace ManagerTest;

namespace {

// Objects of the image-entity object type, for the entity name list.
struct EntityStandIns : CNodeFactory {
    explicit EntityStandIns(CBase* base) : CNodeFactory(base, nullptr)
    {
        m_typeName = "EntityStandIn";
        // The object type, not the type name, is what brings these nodes into the entity name
        // list.
        m_objectType = ImageEntityObjectType;
    }
};

// Without explicit values a node is created with "init" alone; passing a map replaces that default
// entirely. The result is null if the created object is of another class.
CWidgetNotifier* notifier(ManagerScene& scene, PropertyValueMap values = {{"init", EmptyStringValue}})
{
    return dynamic_cast<CWidgetNotifier*>(scene.create("WidgetNotifier", QString(), nullptr, values));
}

} // namespace

TEST(WidgetNotifierFactory, TypeSettingsAndDefinitions)
{
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("WidgetNotifier");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getTypeDisplayName(), "Widget Notifier");
    EXPECT_EQ(factory->getObjectType(), 16u);
    EXPECT_EQ(factory->getCapabilities(), 0xFFFu);
    EXPECT_EQ(factory->getIcon(), "images/particle.svg");
    EXPECT_TRUE(factory->findPropertyDefinition("layer")->canWrite());
    const CPropertyDef* entity = factory->findPropertyDefinition("entity_name");
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getDisplayName(), "Entity Name");
    EXPECT_EQ(entity->getType(), PT_STRING);
    EXPECT_TRUE(entity->getTrackChanges());
    EXPECT_EQ(entity->getOptions(), factory->getEntityNameOptions());
    const CPropertyDef* flag = factory->findPropertyDefinition("update_flag");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->getType(), PT_INT);
}

TEST(WidgetNotifier, InitNamesItAndPicksTheFirstEntityName)
{
    ManagerScene scene;
    CWidgetNotifier* first = notifier(scene);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "Widget Notifier#0");
    EXPECT_FALSE(first->isLoaded());

    // Registration comes before creation by type name, and "Alpha" must exist before the second
    // notifier, which picks its entity while being created.
    scene.manager->registerObjectFactory(new EntityStandIns(scene.base.get()));
    scene.create("EntityStandIn", "Alpha");
    CWidgetNotifier* second = notifier(scene);
    EXPECT_EQ(second->getName(), "Widget Notifier#1");
    // "NONE" and the entity names, sorted: "Alpha" comes first.
    EXPECT_EQ(second->getEntityName(), "Alpha");

    // No "init" here: the given values stay as they are, even though this test creates no entity
    // called "Result".
    PropertyValueMap named{{"name", text("Show")}, {"entity_name", text("Result")}, {"update_flag", SPropertyValue(PT_INT, CAny(3))}};
    CWidgetNotifier* third = notifier(scene, named);
    EXPECT_EQ(third->getName(), "Show");
    EXPECT_EQ(third->getEntityName(), "Result");
    EXPECT_EQ(third->getUpdateFlag(), 3);
}

TEST(WidgetNotifier, WorkAsksTheHostThenRunsItsChildrenUnlessDisabled)
{
    ManagerScene scene;
    CWidgetNotifier* widget = notifier(scene);
    ProbeNode* child = scene.probe("child", widget);
    widget->setEntityName("Preview");
    widget->setUpdateFlag(2);

    // Drops calls recorded during set-up, so the filters below see only those made by work().
    scene.host->calls.clear();
    widget->enableWork(false);
    widget->work(true);
    EXPECT_TRUE(scene.host->calls.filter("widget").isEmpty());
    EXPECT_EQ(child->works, 0);

    widget->enableWork(true);
    widget->work(true);
    // Comparing the whole list also proves that the host was asked just once, with entity name and
    // then flag.
    EXPECT_EQ(scene.host->calls.filter("widget"), QStringList{"widget Preview 2"});
    EXPECT_EQ(child->works, 1);

    // An entity name that names nothing still reaches the host.
    widget->setEntityName("Nowhere");
    widget->work(true);
    EXPECT_EQ(scene.host->calls.filter("widget").last(), "widget Nowhere 2");
}
