/*
 * Checks the viewport type through its factory, the manager and the object itself: its type
 * settings, its forced place under the root, renaming, and deletion of the selected objects. The
 * fixture's host records the calls and questions it receives and supplies the answer to them, so
 * the tests can check what the user would be asked. Each test has its own scene, but steps within
 * a test build on the earlier ones.
 */
#include "ManagerFixture.h"

#include "scene/CViewport.h"

#include <gtest/gtest.h>

using namespace ManagerTest;

namespace {

// Creates through the manager, unlike the direct factory call in the parent test. The result is
// null if the object is not a CViewport.
CViewport* viewport(ManagerScene& scene, const QString& name, CBaseObject* parent = nullptr)
{
    return dynamic_cast<CViewport*>(scene.create("Viewport", name, parent));
}

} // namespace

TEST(ViewportFactory, TypeSettings)
{
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("Viewport");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getTypeDisplayName(), "View port");
    // The same 12 serves as the type argument of findObject in the rename test.
    EXPECT_EQ(factory->getObjectType(), 12u);
    EXPECT_EQ(factory->getCapabilities(), 0x20u);
    EXPECT_EQ(factory->getIcon(), "images/viewport.svg");
    EXPECT_FALSE(factory->findPropertyDefinition("layer")->canRead());
    EXPECT_FALSE(factory->findPropertyDefinition("layer")->canWrite());
}

TEST(Viewport, ParentIsForcedToTheRoot)
{
    ManagerScene scene;
    CBaseObject* node = scene.create("Node", "node");
    CBaseObjectFactory* factory = scene.manager->getObjectFactory("Viewport");

    // A separate variable, because createObject takes its address and redirects it to the root;
    // node must stay intact for the second half.
    CBaseObject* parent = node;
    PropertyValueMap values{{"name", text("direct")}, {"camera_position", text("ignored")}};
    CBaseObject* direct = factory->createObject(&parent, values);
    EXPECT_EQ(parent, scene.root()) << "the caller's pointer names the root afterwards";
    EXPECT_EQ(direct->getParent(), scene.root());
    EXPECT_TRUE(direct->isLoaded());
    EXPECT_EQ(scene.manager->getViewport(), direct);
    EXPECT_FALSE(direct->hasProperty("camera_position"));
    // Destroying the viewport also clears the manager's pointer to it, so the next one starts from
    // a scene without a viewport.
    direct->destroy(false);
    EXPECT_EQ(scene.manager->getViewport(), nullptr);

    // Through the manager the viewport also becomes the root's child.
    CViewport* view = viewport(scene, "view", node);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParent(), scene.root());
    EXPECT_EQ(scene.root()->getChildren().value("view"), view);
    // The requested parent must not keep an entry for a child that went to the root.
    EXPECT_TRUE(node->getChildren().isEmpty());
    EXPECT_EQ(scene.manager->getViewport(), view);
}

TEST(Viewport, RenameIsRefusedForATakenName)
{
    ManagerScene scene;
    scene.create("Node", "node");
    CViewport* view = viewport(scene, "view");
    // Drops what creation recorded, so the final comparison sees the renames alone.
    scene.host->calls.clear();
    view->setName("node");
    EXPECT_EQ(view->getName(), "view");
    view->setName("main");
    EXPECT_EQ(view->getName(), "main");
    EXPECT_TRUE(view->isLoaded()) << "not unloaded for the rename";
    EXPECT_EQ(scene.manager->findObject("main", 12), view);
    // A single entry for two setName calls: the refused name never reached the host.
    EXPECT_EQ(scene.host->calls, QStringList{"text main"});
}

TEST(Viewport, DeleteSelectedAsksTheHostUnlessSilent)
{
    ManagerScene scene;
    CViewport* view = viewport(scene, "view");
    view->deleteSelectedObject(false, false); // no selection object yet: nothing

    // The selection object exists from this state on; the getSelection() call further down relies
    // on it.
    scene.manager->setLoadState(LS_LOADED);
    view->deleteSelectedObject(false, false); // an empty selection: nothing
    // Covers both calls above, as neither may ask anything.
    EXPECT_TRUE(scene.host->messages.isEmpty());

    CBaseObject* a = scene.create("Node", "a");
    scene.manager->setSelected(a);
    view->deleteSelectedObject(false, false);
    // With one object selected the question names it; with several it uses the general wording
    // checked at the end.
    EXPECT_EQ(scene.host->messages, QStringList{"Are you sure you want to delete a?"});
    EXPECT_EQ(scene.manager->findObject("a", 0), a) << "the default answer declines";

    view->deleteSelectedObject(true, false);
    EXPECT_EQ(scene.manager->findObject("a", 0), nullptr);
    // The count stays at 1 because the earlier question is still in the list.
    EXPECT_EQ(scene.host->messages.size(), 1) << "silent: no question";

    scene.create("Node", "b");
    scene.create("Node", "c");
    scene.manager->getSelection()->add(QVector<QString>{"b", "c"});
    // Set before the call, since the host's answer decides whether the objects go.
    scene.host->answer = DR_YES;
    view->deleteSelectedObject(false, false);
    // Looks at the last entry because the question about "a" is still the first.
    EXPECT_EQ(scene.host->messages.last(), "Are you sure you want to delete all selected objects?");
    EXPECT_EQ(scene.manager->findObject("b", 0), nullptr);
    EXPECT_EQ(scene.manager->findObject("c", 0), nullptr);
}
