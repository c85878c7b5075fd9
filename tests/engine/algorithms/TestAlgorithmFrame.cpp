// The frame every pipeline node shares: creation with "init", change
// handlers, the run with its entity lookup, failure reporting and the
// context-object list.

#include "ManagerFixture.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmNode.h"
#include "algorithms/CAlgorithmNodeFactory.h"
#include "algorithms/CAlgorithmSave.h"
#include "core/IPropertySetListener.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

using namespace ManagerTest;

namespace {

// A node of the frame with a processing of its own: it needs a source and a
// target, reports a source without a picture and makes the target fit.
class ProbeAlgorithm : public CAlgorithmNode {
public:
    ProbeAlgorithm(CBase* base, CBaseObjectFactory* factory) : CAlgorithmNode(base, factory) {}

    // Counts the calls of process(), failed ones included. It stays at 0 when the frame skips the
    // processing because work is off or a needed entity is missing.
    int processed = 0;

    void createProperties(PropertyValueMap& values) override
    {
        createSourceNameProperty();
        createTargetNameProperty();
        CAlgorithmNode::createProperties(values);
    }

protected:
    // The frame calls process() only when the entities named in this mask were found. That lets
    // process() dereference source and target without a check of its own.
    int neededEntities() const override { return NeedSource | NeedTarget; }
    // Returning false marks the run as failed, and the node then returns without running its
    // chain; returning true lets the "post_work_object" run next.
    bool process(const SEntities& entities) override
    {
        // Raised before the first return, so that a run without a picture is counted too.
        ++processed;
        // The frame checks that the entity exists, not that it holds a picture, so an entity made
        // without a size gets this far.
        if (!entities.source->getImage(0)) {
            reportMissingSource();
            return false;
        }
        // Gives the target a picture of the source's size, and its result decides the run. A
        // single picture of another size is made again after a logged warning; several such
        // pictures are a failure.
        return prepareTarget(entities.source, entities.target);
    }
    // The macro only marks the text for translation and yields it unchanged, so the tests can
    // search the log for this wording.
    const char* mismatchText() const override { return QT_TRANSLATE_NOOP("Algorithm", "Probe sizes differ"); }
};

// Makes the test's own node type known to the manager under "ProbeAlgorithm". Its object type 99
// is used by no row of the catalogue, so a probe is not grouped with a real node type.
class ProbeAlgorithmFactory : public CAlgorithmNodeFactory {
public:
    explicit ProbeAlgorithmFactory(CBase* base)
        : CAlgorithmNodeFactory(base, nullptr, "ProbeAlgorithm", "Probe", 99, "images/probe.svg", "Probe_Algorithm")
    {
        addTargetNameDefinition();
        addSourceNameDefinition();
    }
    // Hands the new node to the frame's common set-up, so a probe is created the same way as the
    // nodes under test and takes part in "init", naming and wiring.
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        return setUpAlgorithmNode(new ProbeAlgorithm(getBase(), this), parent, values);
    }
};

// Counts the announced changes of one property of a set.
class ChangeCounter : public IPropertySetListener {
public:
    explicit ChangeCounter(QString name) : m_name(std::move(name)) {}
    // Counts announcements and not differences: setting 7 once through the forcing form adds 2.
    int count = 0;
    void onPropertyRemoved(CPropertySet*, IPropertyBase*) override {}
    void onPropertyAdded(CPropertySet*, IPropertyBase*) override {}
    void onPropertyRenamed(CPropertySet*, const QString&, IPropertyBase*) override {}
    void onPropertyTypeChanged(CPropertySet*, IPropertyBase*) override {}
    void onPropertyChanged(CPropertySet*, const IPropertyBase* property) override
    {
        // The listener hears of every property in the set, and a run may change others such as the
        // last error, so changes of other names are left out.
        count += property->getName() == m_name ? 1 : 0;
    }
    void onPropertySetChanged(CPropertySet*) override {}

private:
    QString m_name;
};

SPropertyValue intValue(int value) { return SPropertyValue(PT_INT, CAny(value)); }

// Adds the probe type and short helpers to the plain manager scene. Tests that inspect the
// creation map afterwards call createObject() directly instead of make().
struct AlgorithmScene : ManagerScene {
    AlgorithmScene() { manager->registerObjectFactory(new ProbeAlgorithmFactory(base.get())); }

    // The map is taken by value, so whatever the creation removes or adds stays in the copy. That
    // lets one map serve several nodes, as in the context test.
    CBaseObject* make(const QString& type, const QString& name, PropertyValueMap values = PropertyValueMap(),
                      CBaseObject* parent = nullptr)
    {
        return create(type, name, parent, values);
    }
    // Without a width the entity exists but holds no picture, which is the case the missing
    // picture tests need. With entity("In", 3, 2) it holds a picture 3 columns wide and 2 rows
    // high.
    CImageEntity* entity(const QString& name, int width = 0, int height = 0)
    {
        auto* e = dynamic_cast<CImageEntity*>(make("ImageEntity", name));
        // cv::Mat takes rows before columns, so height comes first here, the reverse of the
        // helper's own arguments.
        if (e && width > 0)
            e->addImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 20, 30)));
        return e;
    }
    ProbeAlgorithm* probeAlgorithm(const QString& name, PropertyValueMap values = PropertyValueMap(),
                                   CBaseObject* parent = nullptr)
    {
        return dynamic_cast<ProbeAlgorithm*>(make("ProbeAlgorithm", name, values, parent));
    }
    // The names need not belong to existing objects. The tests pass "NONE" for a link that is not
    // set, and the default for next ends the chain at this node.
    PropertyValueMap wired(const QString& source, const QString& target, const QString& next = "NONE")
    {
        PropertyValueMap values;
        values.insert("source_name", text(source));
        values.insert("target_name", text(target));
        values.insert("post_work_object", text(next));
        return values;
    }
    // Counts lines that match in full text, level and channel 0. Tests can thus tell a message
    // logged once from one logged twice or at another level.
    int lines(const QString& text, int level) const
    {
        int n = 0;
        for (const LogRecorder::Line& line : log.lines)
            n += line.text == text && line.level == level && line.channel == 0 ? 1 : 0;
        return n;
    }
};

// Gives a new map on each call, because creation removes the "init" key and a used map would no
// longer ask for it.
PropertyValueMap initMap()
{
    PropertyValueMap values;
    values.insert("init", SPropertyValue(PT_STRING, CAny(QString(""))));
    return values;
}

// A missing property gives "(none)", so that it cannot be confused with a property that holds an
// empty string. The property must hold a QString.
QString stringOf(CBaseObject* object, const char* name)
{
    IPropertyBase* property = object->getProperty(name);
    return property ? any_cast<QString>(property->getAnyValue()) : QString("(none)");
}

} // namespace

TEST(AlgorithmCreation, InitNamesByPrefixAndTakesTheFirstEntityOption)
{
    AlgorithmScene scene;
    // Created before the nodes, because "init" picks from the entity names known at the moment of
    // creation.
    scene.entity("OutputImageEntity");

    PropertyValueMap first = initMap(), second = initMap();
    // Called on the manager and not through make(), since the checks below look at what creation
    // did to the caller's own map.
    CBaseObject* a = scene.manager->createObject(nullptr, "AlgorithmGlobalBrightness", first, false, false);
    CBaseObject* b = scene.manager->createObject(nullptr, "AlgorithmGlobalBrightness", second, false, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getName(), "AlgorithmGlobal_Brightness#0");
    // The number goes up for a prefix already in use, so two nodes of one type made with "init" do
    // not share a name.
    EXPECT_EQ(b->getName(), "AlgorithmGlobal_Brightness#1");
    EXPECT_FALSE(first.contains("init"));
    EXPECT_FALSE(second.contains("init"));
    // "OutputImageEntity" sorts after "NONE".
    for (CBaseObject* node : {a, b}) {
        EXPECT_EQ(stringOf(node, "source_name"), "NONE");
        EXPECT_EQ(stringOf(node, "target_name"), "NONE");
    }

    // "InputImageEntity" sorts before it and replaces given entity names.
    scene.entity("InputImageEntity");
    // The map names an existing entity on purpose: with "init" even a valid choice of the caller
    // is overwritten.
    PropertyValueMap third = initMap();
    third.insert("source_name", text("OutputImageEntity"));
    CBaseObject* c = scene.manager->createObject(nullptr, "AlgorithmGlobalBrightness", third, false, false);
    EXPECT_EQ(stringOf(c, "source_name"), "InputImageEntity");
    EXPECT_EQ(stringOf(c, "target_name"), "InputImageEntity");

    // One entity name only, and a key the save node has no property for.
    PropertyValueMap balance = initMap(), save = initMap();
    CBaseObject* awb = scene.manager->createObject(nullptr, "AlgorithmAutoWhiteBalance", balance, false, false);
    EXPECT_EQ(awb->getName(), "AlgorithmAuto_WhiteBalance#0");
    EXPECT_EQ(stringOf(awb, "source_name"), "InputImageEntity");
    EXPECT_FALSE(awb->hasProperty("target_name"));
    // Creation does not add a target to the map either when the type has no such property.
    EXPECT_FALSE(balance.contains("target_name"));
    CBaseObject* saver = scene.manager->createObject(nullptr, "AlgorithmSaveImage", save, false, false);
    EXPECT_EQ(saver->getName(), "Algorithm_Save#0");
    EXPECT_EQ(stringOf(saver, "source_name"), "InputImageEntity");
    // "init" fills the usual source and target only; the second entity of the save node stays
    // empty.
    EXPECT_EQ(stringOf(saver, "merge_name"), "");
    EXPECT_FALSE(saver->hasProperty("target_name"));
}

// The counterpart of creation with "init": the map is taken as it is, the way a stored node with
// its own name comes back.
TEST(AlgorithmCreation, MapWithoutInitKeepsItsNameAndEntityNames)
{
    AlgorithmScene scene;
    scene.entity("InputImageEntity");
    PropertyValueMap values;
    values.insert("name", text("Loaded Brightness"));
    values.insert("source_name", text("Somewhere"));
    values.insert("brightness_value", intValue(12));
    CBaseObject* node = scene.manager->createObject(nullptr, "AlgorithmGlobalBrightness", values, false, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "Loaded Brightness");
    // No object is called "Somewhere", yet the name is kept: entity names are not checked at
    // creation but looked up when the node runs.
    EXPECT_EQ(stringOf(node, "source_name"), "Somewhere");
    // A name left out of the map stays empty although an entity is there to choose.
    EXPECT_EQ(stringOf(node, "target_name"), "");
    EXPECT_EQ(dynamic_cast<CAlgorithmGlobalBrightness*>(node)->getValue(), 12);
}

TEST(AlgorithmCreation, CreationValuesRunNothing)
{
    AlgorithmScene scene;
    // The counter stands at the end of the chain. If setting the creation values triggered a run,
    // it would be worked once and the test would fail.
    ProbeNode* counter = scene.probe("Counter");
    PropertyValueMap values;
    values.insert("brightness_value", intValue(40));
    values.insert("post_work_object", text("Counter"));
    scene.make("AlgorithmGlobalBrightness", "Brightness", values);
    EXPECT_EQ(counter->works, 0);
}

TEST(AlgorithmHandlers, EqualValueRunsNothingAndAChangeRunsOnce)
{
    AlgorithmScene scene;
    ProbeNode* counter = scene.probe("Counter");
    PropertyValueMap values;
    // The node starts at 5, which makes the first setValue(5) below a call without a change.
    values.insert("brightness_value", intValue(5));
    values.insert("post_work_object", text("Counter"));
    auto* node = dynamic_cast<CAlgorithmGlobalBrightness*>(scene.make("AlgorithmGlobalBrightness", "B", values));
    ASSERT_NE(node, nullptr);

    node->setValue(5);
    EXPECT_EQ(counter->works, 0);
    node->setValue(6);
    EXPECT_EQ(counter->works, 1);
    EXPECT_EQ(node->getValue(), 6);

    // Entity names use the plain form too.
    node->setSourceEntityName("Elsewhere");
    EXPECT_EQ(counter->works, 2);
    node->setTargetEntityName("Elsewhere");
    EXPECT_EQ(counter->works, 3);
}

// The forcing form announces the value before the run, so the previous value
// becomes the new one and the listeners hear of it twice.
TEST(AlgorithmHandlers, ForcingFormAgainstPlainForm)
{
    AlgorithmScene scene;
    // Both nodes start at 3 and are set to 7, so any difference afterwards comes from the two
    // forms of setting a value.
    PropertyValueMap c, b;
    c.insert("contrast_value", intValue(3));
    b.insert("brightness_value", intValue(3));
    auto* contrast = dynamic_cast<CAlgorithmGlobalContrast*>(scene.make("AlgorithmGlobalContrast", "C", c));
    auto* brightness = dynamic_cast<CAlgorithmGlobalBrightness*>(scene.make("AlgorithmGlobalBrightness", "B", b));
    ASSERT_TRUE(contrast && brightness);
    ChangeCounter contrastChanges("contrast_value"), brightnessChanges("brightness_value");
    // Added after creation, so only the announcements of the one setValue() call are counted.
    contrast->getProperties()->addListener(&contrastChanges);
    brightness->getProperties()->addListener(&brightnessChanges);

    contrast->setValue(7);
    brightness->setValue(7);

    // The previous value is not asked of the property interface but of the typed class, hence the
    // cast to TProperty<int>.
    auto* contrastValue = dynamic_cast<TProperty<int>*>(contrast->getProperty("contrast_value"));
    auto* brightnessValue = dynamic_cast<TProperty<int>*>(brightness->getProperty("brightness_value"));
    // The second announcement overwrites the stored 3 with 7. Code that needs the old value after
    // a change cannot get it from a property set in the forcing form.
    EXPECT_EQ(contrastValue->getPreviousValue(), 7);
    EXPECT_EQ(contrastChanges.count, 2);
    EXPECT_EQ(brightnessValue->getPreviousValue(), 3);
    EXPECT_EQ(brightnessChanges.count, 1);
    // The counters are declared after the scene and so destroyed before it. Left registered, they
    // would leave the property sets with pointers to dead listeners.
    contrast->getProperties()->removeListener(&contrastChanges);
    brightness->getProperties()->removeListener(&brightnessChanges);
}

TEST(AlgorithmHandlers, WorkSwitchedOffStoresAndRunsNothing)
{
    AlgorithmScene scene;
    ProbeNode* counter = scene.probe("Counter");
    CImageEntity* in = scene.entity("In");
    scene.entity("Out");
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out", "Counter"));
    PropertyValueMap values;
    values.insert("post_work_object", text("Counter"));
    auto* node = dynamic_cast<CAlgorithmGlobalBrightness*>(scene.make("AlgorithmGlobalBrightness", "B", values));

    // Both nodes are switched off before anything changes, so the setters as well as the direct
    // calls of work() are tested in that state.
    node->enableWork(false);
    probe->enableWork(false);
    node->setValue(9);
    probe->setSourceEntityName("Out");
    node->work(true);
    probe->work(true);
    // Switching work off holds back the run and not the value, so a later run uses what was set
    // meanwhile.
    EXPECT_EQ(node->getValue(), 9);
    EXPECT_EQ(probe->getSourceEntityName(), "Out");
    EXPECT_EQ(probe->processed, 0);
    EXPECT_EQ(counter->works, 0);
    (void)in;

    node->enableWork(true);
    node->work(true);
    // One run in all: switching work on again does not make up for the changes made while it was
    // off.
    EXPECT_EQ(counter->works, 1);
}

TEST(AlgorithmContext, EntriesByClassAndFalseAlways)
{
    AlgorithmScene scene;
    CImageEntity* in = scene.entity("In");
    CImageEntity* out = scene.entity("Out");
    CImageEntity* merged = scene.entity("Merged");
    // One map wires all five types. It also holds keys that some of them have no property for,
    // such as "target_name" for automatic white balance.
    PropertyValueMap wired = scene.wired("In", "Out");
    wired.insert("merge_name", text("Merged"));
    wired.insert("merge_result_name", text("Merged"));
    wired.insert("blend_name", text("Merged"));

    struct Case {
        const char* type;
        QVector<SContextObject> expected;
    };
    const SContextObject output(SContextObject::Output, out, "output image entity");
    const SContextObject input(SContextObject::Input, in, "input image entity");
    // The expected order is part of the check: output comes before input. The blend entity and the
    // merge result are wired too but do not appear; only the save node lists its second entity, as
    // another input.
    const Case cases[] = {
        {"AlgorithmGlobalBrightness", {output, input}},
        {"AlgorithmImageBlend", {output, input}},
        {"AlgorithmToneMapping", {output, input}},
        {"AlgorithmAutoWhiteBalance", {input}},
        {"AlgorithmSaveImage", {input, SContextObject(SContextObject::Input, merged, "Merge image entity")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CBaseObject* node = scene.make(c.type, QString(c.type) + " node", wired);
        // Starts with a foreign entry, so the test fails if the node appends to the list instead
        // of clearing it first.
        QVector<SContextObject> list{SContextObject(7, nullptr, "left over")};
        // The result is false even when the list has been filled, so a caller has to look at the
        // list and not at the return value.
        EXPECT_FALSE(node->getContextObjectList(list));
        // Must end the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(list.size(), c.expected.size());
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].kind, c.expected[i].kind);
            EXPECT_EQ(list[i].object, c.expected[i].object);
            EXPECT_EQ(list[i].text, c.expected[i].text);
        }
    }

    // Names of no object add nothing.
    CBaseObject* loose = scene.make("AlgorithmGlobalBrightness", "Loose", scene.wired("NONE", "Nowhere"));
    QVector<SContextObject> list;
    EXPECT_FALSE(loose->getContextObjectList(list));
    EXPECT_TRUE(list.isEmpty());
}

// A chain that comes back to a node while it runs stops there: the node does
// not run inside itself.
TEST(AlgorithmHandlers, ChainThatComesBackStopsWithAWarning)
{
    AlgorithmScene scene;
    // The source needs a picture: without one the probe would fail and return before its chain,
    // and the loop would never close.
    scene.entity("In", 1, 1);
    scene.entity("Out");
    // "Brightness" does not exist yet. The link is only a name, looked up when the chain runs,
    // which is what makes a ring of nodes possible.
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out", "Brightness"));
    CBaseObject* brightness = scene.make("AlgorithmGlobalBrightness", "Brightness", scene.wired("NONE", "NONE", "Probe"));
    probe->work(true); // Probe, Brightness, back to Probe
    EXPECT_EQ(probe->processed, 1);
    // Looks for a warning that mentions the probe and leaves the full wording open, so the text
    // may change without breaking the test.
    int warnings = 0;
    for (const LogRecorder::Line& line : scene.log.lines)
        warnings += line.level == LML_WARNING && line.text.contains("Probe") ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // Coming back is a warning and not a failure: neither node keeps an error code from it.
    EXPECT_EQ(probe->getLastError(nullptr), AE_NONE);
    EXPECT_EQ(brightness->getLastError(nullptr), AE_NONE);
}

TEST(AlgorithmLoad, LoadsTheParentFirstAndUnloadsOnlyWhenLoaded)
{
    AlgorithmScene scene;
    ProbeNode* parent = scene.probe("Parent");
    CBaseObject* node = scene.make("AlgorithmGlobalBrightness", "B", PropertyValueMap(), parent);
    // Loading the child loads its parent as well, though nothing asked the parent directly.
    EXPECT_TRUE(node->load(true));
    EXPECT_TRUE(node->isLoaded());
    EXPECT_TRUE(parent->isLoaded());
    EXPECT_EQ(parent->loads, 1);
    EXPECT_TRUE(node->load(true));
    EXPECT_EQ(parent->loads, 1); // already loaded: nothing is asked
    EXPECT_TRUE(node->unload());
    EXPECT_FALSE(node->isLoaded());
    // Unloading a node that is not loaded counts as success.
    EXPECT_TRUE(node->unload());
}

// A failure sets a negative code with its message and logs it; the next good
// run clears both.
TEST(AlgorithmFailure, CodeAndMessageDescribeTheLastRun)
{
    AlgorithmScene scene;
    ProbeNode* counter = scene.probe("Counter");
    CImageEntity* in = scene.entity("In");
    CImageEntity* out = scene.entity("Out");
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out", "Counter"));

    // Both entities exist but hold no picture, so process() is called and fails. That differs from
    // a missing entity, where the processing is skipped.
    probe->work(true);
    QString text;
    EXPECT_EQ(probe->getLastError(&text), AE_MISSING_IMAGE);
    EXPECT_EQ(text, "Can not execute algorithm with none image source:In");
    // The text in the log is the one kept as the last error, and it appears once for one failed
    // run.
    EXPECT_EQ(scene.lines(text, LML_ROUTINE), 1);
    EXPECT_EQ(counter->works, 0); // this node returns without its chain

    // 2 rows and 3 columns; the target is checked for the same shape below, and unequal sides
    // would reveal swapped dimensions.
    in->addImage(cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)));
    probe->work(true);
    EXPECT_EQ(probe->getLastError(&text), AE_NONE);
    // The variable still holds the earlier message, so this shows that getLastError() writes the
    // empty text over it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(counter->works, 1);
    ASSERT_NE(out->getImage(0), nullptr);
    EXPECT_EQ(out->getImage(0)->cols, 3);
    EXPECT_EQ(out->getImage(0)->rows, 2);
    // The target was missing, not of another size: no mismatch line.
    EXPECT_EQ(scene.lines("Probe sizes differ", LML_WARNING), 0);
}

TEST(AlgorithmFailure, TargetOfAnotherSizeIsLoggedAndMadeAgain)
{
    AlgorithmScene scene;
    scene.entity("In", 3, 2);
    // One picture of 5 by 5 against a source of 3 by 2. With a single picture the node may replace
    // it, so the run succeeds and leaves only a warning.
    CImageEntity* out = scene.entity("Out", 5, 5);
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out"));
    probe->work(true);
    EXPECT_EQ(scene.lines("Probe sizes differ", LML_WARNING), 1);
    ASSERT_NE(out->getImage(0), nullptr);
    EXPECT_EQ(out->getImage(0)->cols, 3);
    EXPECT_EQ(out->getImage(0)->rows, 2);
    EXPECT_EQ(probe->getLastError(nullptr), AE_NONE);
}

TEST(AlgorithmFailure, TargetHoldingSeveralPicturesOfAnotherSizeIsUnusable)
{
    AlgorithmScene scene;
    scene.entity("In", 3, 2);
    CImageEntity* out = scene.entity("Out", 5, 5);
    // The second picture makes the difference to the test before: with two pictures of the wrong
    // size the target is refused rather than made again.
    out->addImage(cv::Mat(5, 5, CV_8UC3, cv::Scalar(0, 0, 0)));
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out"));
    probe->work(true);
    QString text;
    EXPECT_EQ(probe->getLastError(&text), AE_UNUSABLE_IMAGE);
    // The message has to name the entity that cannot be used; the rest of the wording is left
    // open.
    EXPECT_TRUE(text.contains("Out")) << text.toStdString();
    EXPECT_EQ(scene.lines(text, LML_ROUTINE), 1);
    // A refused target keeps its contents: both pictures are still there, and the first is still 5
    // wide.
    EXPECT_EQ(out->getImageCount(), 2);
    EXPECT_EQ(out->getImage(0)->cols, 5);
}

TEST(AlgorithmFailure, MissingEntityIsASilentPassThrough)
{
    AlgorithmScene scene;
    ProbeNode* counter = scene.probe("Counter");
    scene.entity("In", 3, 2);
    // The target is "NONE", so the mask of needed entities is not met. The source has no picture
    // problem that could explain the result.
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "NONE", "Counter"));
    probe->work(true);
    EXPECT_EQ(probe->processed, 0);
    // The chain goes on past a node that cannot find its entities, whereas a node that fails in
    // process() stops it.
    EXPECT_EQ(counter->works, 1);
    EXPECT_EQ(probe->getLastError(nullptr), AE_NONE);
    EXPECT_EQ(scene.lines("Can not execute algorithm with none image source:In", LML_ROUTINE), 0);
}

// The workers run a chain from its first node and read only that node.
TEST(AlgorithmFailure, FailureThreeLinksDownReachesTheFirstNode)
{
    AlgorithmScene scene;
    // Left without a picture, so the probe at the end of the chain is the one node that fails.
    scene.entity("In");
    scene.entity("Out");
    scene.probeAlgorithm("Probe", scene.wired("In", "Out"));
    CBaseObject* contrast = scene.make("AlgorithmGlobalContrast", "Contrast", scene.wired("NONE", "NONE", "Probe"));
    CBaseObject* brightness =
        scene.make("AlgorithmGlobalBrightness", "Brightness", scene.wired("NONE", "NONE", "Contrast"));
    // The chain is Begin, Brightness, Contrast, Probe. The first three have no entities, pass
    // straight through and can only get an error from the node after them.
    CBaseObject* begin = scene.make("AlgorithmGlobalBegin", "Begin", scene.wired("NONE", "NONE", "Brightness"));

    begin->work(true);
    for (CBaseObject* node : {begin, brightness, contrast}) {
        QString text;
        // Each link takes over code and message unchanged, so reading the first node is enough to
        // learn of the failure at the end.
        EXPECT_EQ(node->getLastError(&text), AE_MISSING_IMAGE) << node->getName().toStdString();
        EXPECT_EQ(text, "Can not execute algorithm with none image source:In");
    }

    // Fixed, the next run of the chain clears every link.
    dynamic_cast<CImageEntity*>(scene.manager->findObject("In", 14))->addImage(cv::Mat(1, 1, CV_8UC3));
    // The same nodes run again with nothing reset by hand; the codes of the failed run have to be
    // cleared by the run itself.
    begin->work(true);
    for (CBaseObject* node : {begin, brightness, contrast})
        EXPECT_EQ(node->getLastError(nullptr), AE_NONE) << node->getName().toStdString();
}

TEST(AlgorithmFailure, FailureOfAChildReachesTheParent)
{
    AlgorithmScene scene;
    scene.entity("In");
    scene.entity("Out");
    CBaseObject* parent = scene.make("AlgorithmGlobalBegin", "Begin", scene.wired("NONE", "NONE"));
    // Linked as a child and not through "post_work_object", which is "NONE" for the parent, so the
    // failure can reach it by the parent relation alone.
    scene.probeAlgorithm("Probe", scene.wired("In", "Out"), parent);
    parent->work(true);
    EXPECT_EQ(parent->getLastError(nullptr), AE_MISSING_IMAGE);
}

TEST(AlgorithmFailure, LinkWhoseWorkIsOffIsNotConsulted)
{
    AlgorithmScene scene;
    scene.entity("In");
    scene.entity("Out");
    ProbeAlgorithm* probe = scene.probeAlgorithm("Probe", scene.wired("In", "Out"));
    CBaseObject* begin = scene.make("AlgorithmGlobalBegin", "Begin", scene.wired("NONE", "NONE", "Probe"));
    // Run once by itself to leave an error code in the probe; without it the test could not tell a
    // skipped link from one without errors.
    probe->work(true);
    ASSERT_EQ(probe->getLastError(nullptr), AE_MISSING_IMAGE);

    probe->enableWork(false);
    begin->work(true);
    // The probe did not run this time, so its old code must not be taken for a result of this
    // chain.
    EXPECT_EQ(begin->getLastError(nullptr), AE_NONE);
    EXPECT_EQ(probe->getLastError(nullptr), AE_MISSING_IMAGE); // its own, from the earlier run
}

TEST(AlgorithmLibrariesNames, OnePlaceWithATestRedirect)
{
    EXPECT_EQ(AlgorithmLibraries::name(OL_QUILLET), "Quillet.dll");
    EXPECT_EQ(AlgorithmLibraries::name(OL_SARNOWE), "Sarnowe.dll");
    EXPECT_EQ(AlgorithmLibraries::name(OL_PELMARD), "Pelmard.dll");
    // Redirects this one library; the check after it shows that the others keep their names.
    AlgorithmLibraries::setName(OL_SARNOWE, "Missing.dll");
    EXPECT_EQ(AlgorithmLibraries::name(OL_SARNOWE), "Missing.dll");
    EXPECT_EQ(AlgorithmLibraries::name(OL_QUILLET), "Quillet.dll");
    // A null string takes the redirect back for this library, while restoreNames() does so for all
    // of them at once.
    AlgorithmLibraries::setName(OL_SARNOWE, QString());
    EXPECT_EQ(AlgorithmLibraries::name(OL_SARNOWE), "Sarnowe.dll");
    AlgorithmLibraries::setName(OL_PELMARD, "Other.dll");
    // The names are shared by the whole test program, so a redirect left in place would reach the
    // tests that run later.
    AlgorithmLibraries::restoreNames();
    EXPECT_EQ(AlgorithmLibraries::name(OL_PELMARD), "Pelmard.dll");
    // A value outside the known libraries gives an empty name.
    EXPECT_EQ(AlgorithmLibraries::name(static_cast<EOutsideLibrary>(7)), "");
}

// What a node sees through the engine's library manager when a test points
// its library at a missing file or at a library without the entries.
TEST(AlgorithmLibrariesNames, RedirectReachesTheLibraryManager)
{
    ManagerScene scene;
    CDynLibManager* libraries = scene.base->getDynLibManager();
    ASSERT_NE(libraries, nullptr);

    // The redirect has to come before load(), because the name is read at that moment and passed
    // on as a plain string.
    AlgorithmLibraries::setName(OL_QUILLET, "VeskTestNoEntries.dll");
    CDynLib* empty = libraries->load(AlgorithmLibraries::name(OL_QUILLET));
    EXPECT_TRUE(empty->isLoaded());
    // Finding an entry that does exist proves that the lookup works, so the two null results below
    // mean a missing entry and not a broken library.
    EXPECT_NE(empty->getSymbol("brivaneTestNoEntries"), nullptr);
    EXPECT_EQ(empty->getSymbol("XDll"), nullptr);
    EXPECT_EQ(empty->getSymbol("bestGuessOffset"), nullptr);

    AlgorithmLibraries::setName(OL_SARNOWE, "VeskNoSuchLibrary.dll");
    // load() returns an object even when the file is not there. The failure shows in isLoaded(),
    // and asking for a symbol gives null.
    CDynLib* missing = libraries->load(AlgorithmLibraries::name(OL_SARNOWE));
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getSymbol("LDRTMO"), nullptr);
    // Puts the shared names back for later tests. The one assertion that can leave this test early
    // stands before the first redirect, so it cannot skip this with names changed.
    AlgorithmLibraries::restoreNames();
}
