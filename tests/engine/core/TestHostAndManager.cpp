/*
 * Pins down the defaults of the host interface and the starting state of the object manager. The
 * first test calls a plain CShellSystem directly, without a base; the second builds a base, a host
 * and a manager, and follows the manager from registering with the base to withdrawing from it.
 */
#include "scene/CBase.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace Vesk;

TEST(ShellSystem, DefaultAnswersDeclineAndDoNothing)
{
    CShellSystem shell(nullptr);
    EXPECT_FALSE(shell.isDummySystem());
    EXPECT_EQ(shell.getProjectsDirectory(), "./");
    // With nobody to ask, a yes or no question is answered with no, so a deletion that waits for
    // consent does not go ahead.
    EXPECT_EQ(shell.displayMessageDialog("Delete?", DT_YES_NO), DR_NO);
    SProjectOptions options;
    EXPECT_EQ(shell.displayNewSceneDialog("New", options), 0);
    EXPECT_EQ(shell.moveTreeItem(&options, &options), nullptr);
    EXPECT_EQ(shell.createTreeRoot("scene"), nullptr);
    EXPECT_FALSE(shell.onCommand("help", 0, nullptr, nullptr, QVariant()).isValid());
    EXPECT_TRUE(shell.displayOpenDialog("Open", {}).isEmpty());
    // The list is filled beforehand to show that the default leaves it alone instead of clearing
    // it.
    QVector<QString> files{"kept"};
    shell.getFileList("./", files);
    EXPECT_EQ(files, QVector<QString>{"kept"});
}

TEST(ObjectManager, StartsWithItsPropertiesLayersAndHost)
{
    QTemporaryDir dir;
    CBase base(dir.filePath("manager.cfg"), {});
    CShellSystem shell(&base);
    {
        // The inner block ends the manager's life while the base still exists, so the last check
        // can see that the base no longer points to it.
        CObjectManager manager(&base);
        EXPECT_EQ(base.getObjectManager(), &manager);
        manager.setShellSystem(&shell);
        EXPECT_EQ(manager.getShellSystem(), &shell);

        EXPECT_EQ(manager.getLoadState(), LS_NONE);
        auto* update = dynamic_cast<TProperty<float>*>(manager.getProperties()->getProperty("update"));
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->getValue(), -1.0f);
        EXPECT_EQ(update->getPreviousValue(), -1.0f);
        EXPECT_FALSE(manager.getProperties()->getProperty("loadstate")->getDefinition()->canRead());
        EXPECT_FALSE(manager.isSceneModified());

        const QVector<SPropertyOption>& layers = *manager.getLayerNames();
        ASSERT_EQ(layers.size(), 31);
        EXPECT_EQ(layers.front().text, "Layer 0");
        EXPECT_EQ(layers.back().text, "Layer 30");
        EXPECT_EQ(any_cast<int>(layers.back().value), 30);

        manager.changeSceneModified(true);
        // Passing false does not clear a flag that is already set.
        manager.changeSceneModified(false);
        EXPECT_TRUE(manager.isSceneModified());
        manager.setLoadState(LS_LOADED);
        EXPECT_TRUE(manager.isSceneLoaded());

        // An id asked for counts as taken from then on.
        EXPECT_EQ(manager.findObject(12345u), nullptr);
        EXPECT_TRUE(manager.onCommand("anything", 0, nullptr, nullptr, QVariant()).toBool());
    }
    EXPECT_EQ(base.getObjectManager(), nullptr);
}
