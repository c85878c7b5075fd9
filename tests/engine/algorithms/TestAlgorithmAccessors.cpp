// Every exported accessor of the pipeline nodes, driven through a node whose
// work is switched off (as the program's workers drive them) and read back
// from the property or the member it stands for.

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
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmResize.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPolygon>
#include <QVector4D>

#include <functional>
#include <limits>

using namespace ManagerTest;

namespace {

// Reads a node's property by name as type T. If the property does not exist, a failure naming it
// is recorded and a default T is returned, so the test goes on without touching a null pointer.
template <typename T>
T valueOf(CBaseObject* node, const char* name)
{
    IPropertyBase* property = node->getProperty(name);
    EXPECT_NE(property, nullptr) << name;
    return property ? any_cast<T>(property->getAnyValue()) : T();
}

// One row of the table that drives the suite: the test creates a node of typeName, switches its
// work off and hands it to drive, which calls the setters and checks the results.
struct Accessor {
    const char* name;     // the case's name
    const char* typeName; // the node type
    std::function<void(CBaseObject*)> drive;
};

// Turns a body written for one node class into the general form that Accessor::drive needs. Cases
// can then call a class's own accessors while the table holds only one kind of function.
template <typename Node>
std::function<void(CBaseObject*)> on(std::function<void(Node*)> body)
{
    // The body is captured by value because the returned function is kept in the static table,
    // long after this call has ended.
    return [body](CBaseObject* object) {
        auto* node = dynamic_cast<Node*>(object);
        // ASSERT returns from this lambda only, so with a wrong node type the body is skipped and
        // the rest of the test still runs.
        ASSERT_NE(node, nullptr);
        body(node);
    };
}

// setValue / getValue on one int property.
template <typename Node>
Accessor intValue(const char* name, const char* typeName, const char* property)
{
    // The property pointer is captured, not the text behind it, so callers must pass a string that
    // lives as long as the table; the string literals used below do.
    return {name, typeName, on<Node>([property](Node* node) {
                // A negative number shows that the sign survives and that the setter does not
                // clamp at zero.
                node->setValue(-37);
                EXPECT_EQ(valueOf<int>(node, property), -37);
                // The const pointer makes the compiler check that getValue can be called on a
                // const node.
                EXPECT_EQ(static_cast<const Node*>(node)->getValue(), -37);
            })};
}

// Source and target names of a node that exports both.
template <typename Node>
Accessor entityNames(const char* name, const char* typeName)
{
    return {name, typeName, on<Node>([](Node* node) {
                // The two names differ, and both are set before anything is read, so accessors
                // that were swapped or shared one store would be noticed.
                node->setSourceEntityName("Source A");
                node->setTargetEntityName("Target B");
                EXPECT_EQ(valueOf<QString>(node, "source_name"), "Source A");
                EXPECT_EQ(valueOf<QString>(node, "target_name"), "Target B");
                EXPECT_EQ(node->getSourceEntityName(), "Source A");
                EXPECT_EQ(node->getTargetEntityName(), "Target B");
            })};
}

// Built on the first call and kept for the rest of the run, so the table is complete whenever the
// suite below is instantiated, whatever the order of static initialisation.
const std::vector<Accessor>& accessors()
{
    static const std::vector<Accessor> list = {
        entityNames<CAlgorithmGlobalConvertGray>("ConvertGrayEntities", "AlgorithmGlobalConvertGray"),
        entityNames<CAlgorithmGlobalBrightness>("BrightnessEntities", "AlgorithmGlobalBrightness"),
        entityNames<CROIMaker>("RoiEntities", "ROIMaker"),
        entityNames<CAlgorithmImageEnhance>("EnhanceEntities", "AlgorithmImageEnhance"),
        entityNames<CAlgorithmToneMapping>("ToneMappingEntities", "AlgorithmToneMapping"),
        entityNames<CAlgorithmMerge>("MergeEntities", "AlgorithmMerge"),
        entityNames<CAlgorithmGlobalContrast>("ContrastEntities", "AlgorithmGlobalContrast"),
        entityNames<CAlgorithmGlobalSaturation>("SaturationEntities", "AlgorithmGlobalSaturation"),
        entityNames<CAlgorithmColor>("ColorEntities", "AlgorithmColor"),
        entityNames<CAlgorithmLensCorrection>("LensEntities", "AlgorithmLensCorrection"),
        entityNames<CAlgorithmImageBlend>("BlendEntities", "AlgorithmImageBlend"),
        entityNames<CAlgorithmAberration>("AberrationEntities", "AlgorithmAberration"),
        entityNames<CAlgorithmExposure>("ExposureEntities", "AlgorithmExposure"),
        entityNames<CAlgorithmSmoothAndSharp>("SmoothSharpEntities", "AlgorithmSmoothAndSharp"),
        entityNames<CAlgorithmLightDark>("LightDarkEntities", "AlgorithmLightDark"),
        entityNames<CAlgorithmWhiteBlackPoint>("WhiteBlackEntities", "AlgorithmWhiteBlackPoint"),
        entityNames<CRotate>("RotateEntities", "Rotate"),
        entityNames<CAlgorithmCurve>("CurveEntities", "AlgorithmCurve"),
        entityNames<CAlgorithmGlobalBegin>("BeginEntities", "AlgorithmGlobalBegin"),
        entityNames<CAlgorithmGlobalEnd>("EndEntities", "AlgorithmGlobalEnd"),
        entityNames<CAlgorithmNoise>("NoiseEntities", "AlgorithmNoise"),
        entityNames<CAlgorithmResize>("ResizeEntities", "AlgorithmResize"),
        {"AutoWhiteBalanceSourceAndEstimate", "AlgorithmAutoWhiteBalance",
         on<CAlgorithmAutoWhiteBalance>([](CAlgorithmAutoWhiteBalance* node) {
             // This node gets its own case because only its source name is driven here, so
             // entityNames, which needs a target name too, is not used.
             node->setSourceEntityName("Source A");
             EXPECT_EQ(node->getSourceEntityName(), "Source A");
             // With work off no estimate has been made, so both results still hold their starting
             // value of 0.
             EXPECT_EQ(node->getTempValue(), 0);
             EXPECT_EQ(node->getTintValue(), 0);
         })},
        intValue<CAlgorithmGlobalBrightness>("BrightnessValue", "AlgorithmGlobalBrightness", "brightness_value"),
        intValue<CAlgorithmGlobalContrast>("ContrastValue", "AlgorithmGlobalContrast", "contrast_value"),
        intValue<CAlgorithmGlobalSaturation>("SaturationValue", "AlgorithmGlobalSaturation", "saturation_value"),
        intValue<CAlgorithmImageEnhance>("EnhanceValue", "AlgorithmImageEnhance", "strenth_value"),
        intValue<CAlgorithmNoise>("NoiseValue", "AlgorithmNoise", "strenth_value"),
        intValue<CAlgorithmImageBlend>("BlendValue", "AlgorithmImageBlend", "blend_value"),
        intValue<CRotate>("RotateValue", "Rotate", "angle_value"),
        {"ExposureValue", "AlgorithmExposure", on<CAlgorithmExposure>([](CAlgorithmExposure* node) {
             // The accessors are called setExposureValue and getExposureValue here, not setValue
             // and getValue, so the intValue helper cannot be used.
             node->setExposureValue(55);
             EXPECT_EQ(valueOf<int>(node, "exposure_value"), 55);
             EXPECT_EQ(node->getExposureValue(), 55);
         })},
        {"LightDarkValues", "AlgorithmLightDark", on<CAlgorithmLightDark>([](CAlgorithmLightDark* node) {
             // The values differ in size and sign, and both are set before reading, so a mix-up
             // between light and dark cannot pass.
             node->setLightValue(21);
             node->setDarkValue(-22);
             EXPECT_EQ(valueOf<int>(node, "light_value"), 21);
             EXPECT_EQ(valueOf<int>(node, "dark_value"), -22);
             EXPECT_EQ(node->getLightValue(), 21);
             EXPECT_EQ(node->getDarkValue(), -22);
         })},
        {"WhiteBlackValues", "AlgorithmWhiteBlackPoint",
         on<CAlgorithmWhiteBlackPoint>([](CAlgorithmWhiteBlackPoint* node) {
             node->setWhiteValue(31);
             node->setBlackValue(32);
             EXPECT_EQ(valueOf<int>(node, "white_value"), 31);
             EXPECT_EQ(valueOf<int>(node, "black_value"), 32);
             EXPECT_EQ(node->getWhiteValue(), 31);
             EXPECT_EQ(node->getBlackValue(), 32);
         })},
        {"CurvePoints", "AlgorithmCurve", on<CAlgorithmCurve>([](CAlgorithmCurve* node) {
             // The starting list of a new node: three points with coordinates of 0 and 1. It must
             // be read before the setter below replaces it.
             EXPECT_EQ(node->getCurveValue(), QPolygon({QPoint(0, 1), QPoint(1, 0), QPoint(1, 1)}));
             // The list is expected back point for point, including the last one at (256, 256),
             // which lies outside the 0 to 255 range of the others.
             const QPolygon points({QPoint(0, 255), QPoint(128, 100), QPoint(255, 0), QPoint(256, 256)});
             node->setCurveValue(points);
             EXPECT_EQ(node->getCurveValue(), points);
             // A copy: changing it leaves the node's list alone.
             QPolygon copy = node->getCurveValue();
             // QPolygon shares its data until it is written to, so this assignment detaches the
             // copy; the node must still return the points that were set.
             copy[0] = QPoint(9, 9);
             EXPECT_EQ(node->getCurveValue(), points);
             // The points are a plain member and not a property, so they cannot be checked through
             // valueOf as the other values are.
             EXPECT_FALSE(node->hasProperty("curve"));
         })},
        {"ColorValues", "AlgorithmColor", on<CAlgorithmColor>([](CAlgorithmColor* node) {
             // Neither number is cut down on the way: 6000 and 700 come back unchanged from the
             // properties and from the getters.
             node->setTempValue(6000);
             node->setTintValue(700);
             EXPECT_EQ(valueOf<int>(node, "temp_value"), 6000);
             EXPECT_EQ(valueOf<int>(node, "tint_value"), 700);
             EXPECT_EQ(node->getTempValue(), 6000);
             EXPECT_EQ(node->getTintValue(), 700);
         })},
        {"AberrationValues", "AlgorithmAberration", on<CAlgorithmAberration>([](CAlgorithmAberration* node) {
             // Red and blue get opposite signs, so a getter that read the other channel's
             // property, or lost the sign, would fail.
             node->setRedValue(4);
             node->setBlueValue(-5);
             EXPECT_EQ(valueOf<int>(node, "aberration_red_value"), 4);
             EXPECT_EQ(valueOf<int>(node, "aberration_blue_value"), -5);
             EXPECT_EQ(node->getRedValue(), 4);
             EXPECT_EQ(node->getBlueValue(), -5);
         })},
        {"LensCorrectionValues", "AlgorithmLensCorrection",
         on<CAlgorithmLensCorrection>([](CAlgorithmLensCorrection* node) {
             // The midpoint of 120 is kept as given, so the setter does not limit it to 100.
             node->setAmountValue(-80);
             node->setMidpointValue(120);
             EXPECT_EQ(valueOf<int>(node, "amount_value"), -80);
             EXPECT_EQ(valueOf<int>(node, "midpoint_value"), 120);
             EXPECT_EQ(node->getAmountValue(), -80);
             EXPECT_EQ(node->getMidpointValue(), 120);
         })},
        {"BlendEntityName", "AlgorithmImageBlend", on<CAlgorithmImageBlend>([](CAlgorithmImageBlend* node) {
             // This is a third name next to the source and target names and has its own property,
             // blend_name; BlendEntities covers the other two.
             node->setEnhanceResultEntityName("Enhanced");
             EXPECT_EQ(valueOf<QString>(node, "blend_name"), "Enhanced");
             EXPECT_EQ(node->getEnhanceResultEntityName(), "Enhanced");
         })},
        {"NoiseScaleHasNoEffect", "AlgorithmNoise", on<CAlgorithmNoise>([](CAlgorithmNoise* node) {
             // The setter accepts a value but keeps nothing: the getter goes on returning 1.0,
             // whatever was passed here.
             node->setScaleValue(0.25f);
             EXPECT_EQ(node->getScaleValue(), 1.0f);
         })},
        {"SmoothSharpValues", "AlgorithmSmoothAndSharp",
         on<CAlgorithmSmoothAndSharp>([](CAlgorithmSmoothAndSharp* node) {
             // The radius is passed as a double but stored in an int property, which drops the
             // fraction: 275.9 becomes 275, and the getter returns it as 275.0.
             node->setRadiusValue(275.9);
             // The property names must be spelled exactly as the node registers them, odd letters
             // included, or valueOf finds nothing.
             EXPECT_EQ(valueOf<int>(node, "smoomthsp_radius_value"), 275);
             EXPECT_EQ(node->getRadiusValue(), 275.0);
             // The fraction is cut towards zero: -3.7 gives -3, where rounding down would give -4.
             node->setRadiusValue(-3.7);
             EXPECT_EQ(node->getRadiusValue(), -3.0);
             node->setAmountValue(60);
             node->setThresholdValue(12);
             EXPECT_EQ(valueOf<int>(node, "smoomthsp_amont_value"), 60);
             EXPECT_EQ(valueOf<int>(node, "smoomthsp_threshold_value"), 12);
             EXPECT_EQ(node->getAmountValue(), 60);
             EXPECT_EQ(node->getThresholdValue(), 12);
             // The scale starts at 1 and the original size at 0, so both are read before the
             // setters change them.
             EXPECT_EQ(node->getSacle(), 1);
             node->setSacle(4);
             EXPECT_EQ(node->getSacle(), 4);
             EXPECT_EQ(node->getOrgWidth(), 0);
             // Width and height are set in one call and read one by one; the unequal numbers would
             // show if they were swapped.
             node->setOrgSize(4000, 3000);
             EXPECT_EQ(node->getOrgWidth(), 4000);
             EXPECT_EQ(node->getOrgHeight(), 3000);
         })},
        {"SmoothSharpRadiusOutOfRange", "AlgorithmSmoothAndSharp",
         on<CAlgorithmSmoothAndSharp>([](CAlgorithmSmoothAndSharp* node) {
             // Converting NaN, an infinity or a number outside the range of int with a plain cast
             // is undefined in C++, so these inputs need results of their own: 0 for NaN and the
             // nearest int limit for the rest.
             node->setRadiusValue(std::numeric_limits<double>::quiet_NaN());
             EXPECT_EQ(node->getRadiusValue(), 0.0); // no radius
             node->setRadiusValue(std::numeric_limits<double>::infinity());
             // A double holds both int limits exactly, so comparing for equality needs no
             // tolerance.
             EXPECT_EQ(node->getRadiusValue(), static_cast<double>(std::numeric_limits<int>::max()));
             node->setRadiusValue(-std::numeric_limits<double>::infinity());
             EXPECT_EQ(node->getRadiusValue(), static_cast<double>(std::numeric_limits<int>::min()));
             // A finite number that is too large must end at the same limit as infinity, so
             // testing for infinity alone would not be enough.
             node->setRadiusValue(1e300);
             EXPECT_EQ(node->getRadiusValue(), static_cast<double>(std::numeric_limits<int>::max()));
         })},
        {"MergeFlags", "AlgorithmMerge", on<CAlgorithmMerge>([](CAlgorithmMerge* node) {
             // The three flags start cleared. Checking that first gives the later reads their
             // meaning, since a getter that returned a constant would fail one of the two.
             EXPECT_FALSE(node->isAlignment());
             EXPECT_FALSE(node->isAntiGhost());
             EXPECT_FALSE(node->isSaveHDR());
             node->setAlignment(true);
             node->setAntiGhost(true);
             node->setIsSaveHDR(true);
             EXPECT_TRUE(node->isAlignment());
             EXPECT_TRUE(node->isAntiGhost());
             EXPECT_TRUE(node->isSaveHDR());
         })},
        {"ToneMappingValues", "AlgorithmToneMapping", on<CAlgorithmToneMapping>([](CAlgorithmToneMapping* node) {
             // The merge result has its own property, merge_result_name, apart from the source and
             // target names that ToneMappingEntities covers.
             node->setMergeResultEntityName("Merged");
             EXPECT_EQ(valueOf<QString>(node, "merge_result_name"), "Merged");
             EXPECT_EQ(node->getMergeResultEntityName(), "Merged");
             node->setTMOType(CAlgorithmToneMapping::LTE);
             // The enum is stored in an int property, where LTE is 2. The setter says TMO while
             // the getter and the property say TOM, so a search for one spelling misses the
             // others.
             EXPECT_EQ(valueOf<int>(node, "tom_type"), 2);
             EXPECT_EQ(node->getTOMType(), CAlgorithmToneMapping::LTE);
             // Five different numbers are set before the first one is read, so a setter that wrote
             // to a neighbour's property would be caught.
             node->setLTBStrengthValue(11);
             node->setLTEStrengthValue(12);
             node->setFTCStrengthValue(13);
             node->setLTBLocalLightingValue(14);
             node->setLTEFillLightValue(15);
             EXPECT_EQ(valueOf<int>(node, "ltb_strength_value"), 11);
             EXPECT_EQ(valueOf<int>(node, "lte_strength_value"), 12);
             EXPECT_EQ(valueOf<int>(node, "ftc_strength_value"), 13);
             EXPECT_EQ(valueOf<int>(node, "ltb_locallighting_value"), 14);
             EXPECT_EQ(valueOf<int>(node, "lte_filllight_value"), 15);
             // Reading through a const pointer makes the compiler check that these getters can be
             // called on a const node.
             const CAlgorithmToneMapping* constant = node;
             EXPECT_EQ(constant->getLTBStrengthValue(), 11);
             EXPECT_EQ(constant->getLTEStrengthValue(), 12);
             EXPECT_EQ(constant->getFTCStrengthValue(), 13);
             EXPECT_EQ(constant->getLTBLocalLightingValue(), 14);
             EXPECT_EQ(constant->getLTEFillLightValue(), 15);
             // Two paths joined by a semicolon are handed back as one string: the node neither
             // splits nor reorders them here.
             node->setSourceFileName("/photos/a.cr2;/photos/b.cr2");
             EXPECT_EQ(node->getSourceFileName(), "/photos/a.cr2;/photos/b.cr2");
             // Both resize flags can be set at the same time; setting one does not clear the
             // other.
             node->setResizeMerge(true);
             node->setResizeNone(true);
             EXPECT_TRUE(node->isResizeMerge());
             EXPECT_TRUE(node->isResizeNone());
         })},
        {"SaveValues", "AlgorithmSaveImage", on<CAlgorithmSave>([](CAlgorithmSave* node) {
             node->setSourceEntityName("Output");
             EXPECT_EQ(node->getSourceEntityName(), "Output");
             node->setMergeEntityName("Merged");
             EXPECT_EQ(valueOf<QString>(node, "merge_name"), "Merged");
             EXPECT_EQ(node->getMergeEntityName(), "Merged");
             // Stored as an int, HIGH is 2. The int overload used below takes the same numbering,
             // so 1 reads back as MIDDLE.
             node->setQualityType(CAlgorithmSave::HIGH);
             EXPECT_EQ(valueOf<int>(node, "quality_type"), 2);
             EXPECT_EQ(node->getQualityType(), CAlgorithmSave::HIGH);
             node->setQualityType(1); // the batch worker's int form
             EXPECT_EQ(node->getQualityType(), CAlgorithmSave::MIDDLE);
             // The two flags start differently: 16-bit TIFF off and saving Exif on. Each is then
             // switched to its opposite, so both getters are seen to return both values.
             EXPECT_FALSE(node->isTif16());
             EXPECT_TRUE(node->isSaveExif());
             node->setIsTif16(true);
             node->setIsSaveExif(false);
             node->setLoadFileName("a.jpg;b.jpg");
             EXPECT_TRUE(node->isTif16());
             EXPECT_FALSE(node->isSaveExif());
             EXPECT_EQ(node->getLoadFileName(), "a.jpg;b.jpg");
         })},
        {"SavePathIsStoredRelative", "AlgorithmSaveImage", on<CAlgorithmSave>([](CAlgorithmSave* node) {
             // The absolute path is built from the current directory, so the expected relative
             // path holds wherever the tests are started.
             const QString absolute = QDir::current().absoluteFilePath("out/Photo.jpg");
             node->setSaveImagePath(absolute);
             // The getter and the property both give the shortened form, so code that needs the
             // absolute path has to resolve it against the same directory.
             EXPECT_EQ(node->getSaveImagePath(), "out/Photo.jpg");
             EXPECT_EQ(valueOf<QString>(node, "save_path"), "out/Photo.jpg");
         })},
        {"EndSaveRunFlag", "AlgorithmGlobalEnd", on<CAlgorithmGlobalEnd>([](CAlgorithmGlobalEnd* node) {
             // A plain flag that starts cleared; it is checked before and after the setter.
             EXPECT_FALSE(node->isSavethread());
             node->setIsSavethread(true);
             EXPECT_TRUE(node->isSavethread());
         })},
        {"RoiValues", "ROIMaker", on<CROIMaker>([](CROIMaker* node) {
             // A new node holds the origin with -1 for the other two components, so -1 marks a
             // region that has not been set.
             EXPECT_EQ(node->getROI(), QVector4D(0, 0, -1, -1));
             node->setROI(QVector4D(10, 20, 300, 200));
             EXPECT_EQ(valueOf<QVector4D>(node, "roi"), QVector4D(10, 20, 300, 200));
             EXPECT_EQ(node->getROI(), QVector4D(10, 20, 300, 200));
             EXPECT_TRUE(node->isRoINeeded());
             // The flag can be cleared by itself after a region was set. It stands apart from the
             // four numbers, and the checks read it separately.
             node->needSetRoI(false);
             EXPECT_FALSE(node->isRoINeeded());
         })},
        {"ResizeKeepsRatioThroughItsProperty", "AlgorithmResize", [](CBaseObject* node) {
             // This case uses a plain lambda instead of on<> because it needs nothing of the
             // resize class: the value is written through the property object itself, and the cast
             // also proves that the property holds a bool.
             auto* keep = dynamic_cast<TProperty<bool>*>(node->getProperty("keep_ratio"));
             ASSERT_NE(keep, nullptr);
             keep->setValue(true);
             EXPECT_TRUE(valueOf<bool>(node, "keep_ratio"));
         }},
    };
    return list;
}

// The fixture adds no state of its own; each case builds its scene inside the test body, so
// nothing carries over from one accessor to the next.
class Accessors : public ::testing::TestWithParam<Accessor> {};

} // namespace

TEST_P(Accessors, StoreWithWorkOffAndReadBack)
{
    const Accessor& accessor = GetParam();
    ManagerScene scene;
    // A probe counts how often it is run. The node under test names it in post_work_object, so any
    // work the node passed on would raise the count.
    ProbeNode* counter = scene.probe("Counter");
    PropertyValueMap values;
    // The property holds a name and not a pointer, so it has to match the name given to the probe
    // above.
    values.insert("post_work_object", text("Counter"));
    CBaseObject* node = scene.create(accessor.typeName, "Node", nullptr, values);
    ASSERT_NE(node, nullptr);
    // Has to come before drive: with work on, a setter that changes a property runs the node, and
    // here that would start real processing on entities that do not exist in this scene.
    node->enableWork(false);
    accessor.drive(node);
    // Work was off: nothing ran, not even the chain.
    EXPECT_EQ(counter->works, 0);
}

// GoogleTest copies the table while it registers the tests. The name of each accessor becomes part
// of the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryAccessor, Accessors, ::testing::ValuesIn(accessors()),
                         [](const ::testing::TestParamInfo<Accessor>& info) { return std::string(info.param.name); });

// With work on, a setter that changes a value runs the node once, an equal
// value runs nothing, and a plain member's setter never runs it.
TEST(AccessorsWithWorkOn, ChangedValuesRunTheNodeAndMembersNever)
{
    ManagerScene scene;
    // Both nodes below chain to this one probe, so its count is the sum of their runs.
    ProbeNode* counter = scene.probe("Counter");
    PropertyValueMap values;
    values.insert("post_work_object", text("Counter"));
    // The cast gives null both when creation fails and when the type name yields another class, so
    // the check below covers the two cases together.
    auto* save = dynamic_cast<CAlgorithmSave*>(scene.create("AlgorithmSaveImage", "Save", nullptr, values));
    auto* tone = dynamic_cast<CAlgorithmToneMapping*>(scene.create("AlgorithmToneMapping", "Tone", nullptr, values));
    ASSERT_TRUE(save && tone);

    // Both setters pass the value the node already holds, so the count must stay at 0.
    save->setQualityType(CAlgorithmSave::LOW); // already 0
    tone->setTMOType(CAlgorithmToneMapping::NONE);
    EXPECT_EQ(counter->works, 0);
    // These four setters do change something, but they write plain members and not properties, so
    // the chain stays still.
    save->setIsTif16(true);
    save->setLoadFileName("x.jpg");
    tone->setResizeMerge(true);
    tone->setSourceFileName("x.cr2");
    EXPECT_EQ(counter->works, 0);

    // From 0 to 2 is a real change and runs the save node once, through the int overload this
    // time.
    save->setQualityType(2);
    tone->setTMOType(CAlgorithmToneMapping::FTC);
    tone->setFTCStrengthValue(40);
    // The count adds up over the test and was 0 before: one run for the quality, one for the tone
    // mapping type and one for the strength make 3. A setter that ran its node twice would show
    // here as well.
    EXPECT_EQ(counter->works, 3);
}
