// The texts with which the nodes report a missing source picture and a
// target of another size, as the program's users and translators see them.

#include "ManagerFixture.h"

#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalBegin.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalConvertGray.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmNodeFactory.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmResize.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "scene/CImageEntity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <functional>

using namespace ManagerTest;

namespace {

// Opens a node class's texts to the test; made directly over the registered
// factory, never registered with the manager.
template <typename Node>
class Open : public Node {
public:
    // Forwards both pointers to Node unchanged. The using lines below lift the two text methods
    // into public reach, so the test reads them without running the node.
    Open(CBase* base, CBaseObjectFactory* factory) : Node(base, factory) {}
    using Node::mismatchText;
    using Node::missingSourceText;
};

// One expected row. typeName looks the factory up in the manager and also names the generated
// test, so it has to be a registered type name made of letters, digits or underscores, which is
// what gtest accepts there.
struct Texts {
    const char* typeName;
    // Fills its third argument with the missing-source text and its fourth with the mismatch text.
    // Both are QStrings, so swapped arguments would still compile.
    std::function<void(CBase*, CBaseObjectFactory*, QString&, QString&)> read;
    const char* missing;
    const char* mismatch; // null: the node logs none
};

// Hides the node class behind a common signature: Node is fixed when the row is written, while the
// object is made when the row is read. This lets one plain table hold rows for unrelated classes.
template <typename Node>
std::function<void(CBase*, CBaseObjectFactory*, QString&, QString&)> texts()
{
    return [](CBase* base, CBaseObjectFactory* factory, QString& missing, QString& mismatch) {
        // The node lives on the stack and dies when the lambda returns, so both texts are copied
        // into the caller's strings before that.
        Open<Node> node(base, factory);
        missing = node.missingSourceText();
        // A null text becomes a null QString. Qt compares null and empty strings as equal, so a
        // node that returns an empty text passes a NoMismatch row too.
        const char* text = node.mismatchText();
        mismatch = text ? QString::fromLatin1(text) : QString();
    };
}

// The %1 is expected as it stands, because the text is read before a name is filled in. In a real
// run the entity's name takes its place, as in "source:In".
const char* const Plain = "Can not execute algorithm with none image source:%1";
const char* const NoMismatch = nullptr;

// The texts are compared letter by letter, spacing and spelling included. Qt also uses the source
// text as the key for finding a translation, so rewording one in a node cuts it off from its
// existing translations even after the row here is adapted.
const std::vector<Texts>& table()
{
    // Built on the first call and kept from then on, so callers may hold the returned reference.
    static const std::vector<Texts> list = {
        {"AlgorithmGlobalBegin", texts<CAlgorithmGlobalBegin>(), Plain,
         "Unmatching width or height when beginning global algorithms! this will result in Degradation Of "
         "Performance"},
        {"AlgorithmGlobalEnd", texts<CAlgorithmGlobalEnd>(), Plain,
         "Unmatching width or height when apply global algorithms! this will result in Degradation Of Performance"},
        {"AlgorithmGlobalConvertGray", texts<CAlgorithmGlobalConvertGray>(), Plain,
         "Unmatching width or height when converting to gray! this will result in Degradation Of Performance"},
        {"AlgorithmAutoWhiteBalance", texts<CAlgorithmAutoWhiteBalance>(), Plain, NoMismatch},
        {"AlgorithmSmoothAndSharp", texts<CAlgorithmSmoothAndSharp>(), Plain,
         "Unmatching width or height when changing brightness! this will result in Degradation Of Performance"},
        {"AlgorithmImageBlend", texts<CAlgorithmImageBlend>(),
         "Can not execute blend  algorithm with none image source:%1",
         "Unmatching width or height when blend image! this will result in Degradation Of Performance"},
        {"AlgorithmImageEnhance", texts<CAlgorithmImageEnhance>(), "Can not execute IE algorithm with none image source:%1",
         "Unmatching width or height when do ImageEnhance! this will result in Degradation Of Performance"},
        {"AlgorithmMerge", texts<CAlgorithmMerge>(), "Can not execute merge algorithm with none image source:%1",
         NoMismatch},
        {"AlgorithmNoise", texts<CAlgorithmNoise>(), "Can not execute noise algorithm with none image source:%1",
         "Unmatching width or height when doing noise! this will result in Degradation Of Performance"},
        {"AlgorithmResize", texts<CAlgorithmResize>(), "Can not execute resize algorithm with none image source:%1",
         "Unmatching w/h or depth or channels when resize! this will result in Degradation Of Performance"},
        {"AlgorithmToneMapping", texts<CAlgorithmToneMapping>(),
         "Can not execute tone mapping algorithm with none image source:%1", NoMismatch},
        {"ROIMaker", texts<CROIMaker>(), "Can not execute make roi algorithm with none image source:%1", NoMismatch},
        {"Rotate", texts<CRotate>(), "Can not execute totate algorithm with none image source:%1", NoMismatch},
        {"AlgorithmSaveImage", texts<CAlgorithmSave>(), "Can not execute save algorithm with none image source:%1",
         NoMismatch},
        // The nodes that read no picture never report one.
        {"AlgorithmGlobalBrightness", texts<CAlgorithmGlobalBrightness>(), Plain, NoMismatch},
        {"AlgorithmGlobalContrast", texts<CAlgorithmGlobalContrast>(), Plain, NoMismatch},
        {"AlgorithmGlobalSaturation", texts<CAlgorithmGlobalSaturation>(), Plain, NoMismatch},
        {"AlgorithmExposure", texts<CAlgorithmExposure>(), Plain, NoMismatch},
        {"AlgorithmLightDark", texts<CAlgorithmLightDark>(), Plain, NoMismatch},
        {"AlgorithmWhiteBlackPoint", texts<CAlgorithmWhiteBlackPoint>(), Plain, NoMismatch},
        {"AlgorithmCurve", texts<CAlgorithmCurve>(), Plain, NoMismatch},
        {"AlgorithmColor", texts<CAlgorithmColor>(), Plain, NoMismatch},
        {"AlgorithmAberration", texts<CAlgorithmAberration>(), Plain, NoMismatch},
        {"AlgorithmLensCorrection", texts<CAlgorithmLensCorrection>(), Plain, NoMismatch},
    };
    return list;
}

// Needs no state of its own: the row comes from GetParam, and the scene is made inside the test
// body.
class NodeTexts : public ::testing::TestWithParam<Texts> {};

// Answers every text of the context "Algorithm" with a marked copy.
class MarkingTranslator : public QTranslator {
public:
    // The disambiguation and the plural number are ignored, so a text is marked by its context
    // alone.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Example: "Sizes differ" in the context "Algorithm" comes back as "[xx] Sizes differ",
        // while the same text in another context is not marked.
        if (QLatin1String(context) == QLatin1String("Algorithm"))
            return QStringLiteral("[xx] ") + QString::fromLatin1(source);
        // A null QString tells Qt that this translator has no answer. Qt then asks the next one
        // and falls back to the source text in the end.
        return QString();
    }
    // No translation file is loaded, so the base class would report an empty translator and
    // installTranslator would return false, which fails the assertion in the test below.
    bool isEmpty() const override { return false; }
};

// A frame node with a processing that only fits the target.
class FittingNode : public CAlgorithmNode {
public:
    FittingNode(CBase* base, CBaseObjectFactory* factory) : CAlgorithmNode(base, factory) {}
    void createProperties(PropertyValueMap& values) override
    {
        // Both name properties are created before the base class receives the value map.
        createSourceNameProperty();
        createTargetNameProperty();
        CAlgorithmNode::createProperties(values);
    }

protected:
    // process hands both entities on without a check of its own, so both have to be requested
    // here.
    int neededEntities() const override { return NeedSource | NeedTarget; }
    // Sizing the target is the whole job, which leaves the size mismatch as the one thing this
    // node has to report.
    bool process(const SEntities& entities) override { return prepareTarget(entities.source, entities.target); }
    // QT_TRANSLATE_NOOP marks the literal for the translation tools and yields it unchanged. The
    // lookup has to happen when the line is logged, and that is what the translation test
    // observes.
    const char* mismatchText() const override { return QT_TRANSLATE_NOOP("Algorithm", "Sizes differ"); }
};

// Registered under the type name "FittingNode", the name the test passes to scene.create.
class FittingNodeFactory : public CAlgorithmNodeFactory {
public:
    explicit FittingNodeFactory(CBase* base)
        : CAlgorithmNodeFactory(base, nullptr, "FittingNode", "Fitting", 98, "images/fit.svg", "Fitting")
    {
        // The definitions match the two name properties that the node creates in createProperties.
        addTargetNameDefinition();
        addSourceNameDefinition();
    }
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override
    {
        return setUpAlgorithmNode(new FittingNode(getBase(), this), parent, values);
    }
};

} // namespace

// Runs once per table row. Besides the wording it proves that the row's type name is registered
// with the manager.
TEST_P(NodeTexts, MissingSourceAndMismatchTexts)
{
    const Texts& expected = GetParam();
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory(expected.typeName);
    // Stops here on an unknown type name, before a null factory reaches the node's constructor.
    ASSERT_NE(factory, nullptr);
    QString missing, mismatch;
    expected.read(scene.base.get(), factory, missing, mismatch);
    EXPECT_EQ(missing, expected.missing);
    EXPECT_EQ(mismatch, expected.mismatch ? QString(expected.mismatch) : QString());
}

INSTANTIATE_TEST_SUITE_P(AllNodeTypes, NodeTexts, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Texts>& info) { return std::string(info.param.typeName); });

// These two nodes have a further message that the virtual text methods do not return, so the table
// cannot cover it and the constants are checked directly.
TEST(NodeTextConstants, SecondTextsOfBlendAndRotate)
{
    EXPECT_EQ(CAlgorithmImageBlend::MissingBlendImageText,
              "Can not execute blend  algorithm with none enhanceimage source:%1");
    EXPECT_EQ(CRotate::NotEightBitText, "Can only execute rotate algorithm on 8bit image source:%1");
}

// The mismatch line goes through the translation of the context "Algorithm".
TEST(NodeTextTranslation, MismatchLineIsTranslated)
{
    ManagerScene scene;
    // The factory has to be registered before scene.create can make a "FittingNode".
    scene.manager->registerObjectFactory(new FittingNodeFactory(scene.base.get()));
    auto* in = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "In"));
    auto* out = dynamic_cast<CImageEntity*>(scene.create("ImageEntity", "Out"));
    ASSERT_TRUE(in && out);
    // Source and target share the type CV_8UC3 and differ in size alone, 2 x 2 against 4 x 4. The
    // pixels are left unset because just the sizes matter.
    in->addImage(cv::Mat(2, 2, CV_8UC3));
    out->addImage(cv::Mat(4, 4, CV_8UC3));
    PropertyValueMap values;
    values.insert("source_name", text("In"));
    values.insert("target_name", text("Out"));
    CBaseObject* node = scene.create("FittingNode", "Fit", nullptr, values);

    // Qt keeps a pointer to this local object, so it is installed right around the run and taken
    // out again before the log is examined.
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    node->work(true);
    QCoreApplication::removeTranslator(&translator);
    // The marked line contains the plain one, so one hit here and none below can both hold only if
    // count compares whole lines. Together they show that the text was logged once, and
    // translated.
    EXPECT_EQ(scene.log.count("[xx] Sizes differ"), 1);
    EXPECT_EQ(scene.log.count("Sizes differ"), 0);
}
