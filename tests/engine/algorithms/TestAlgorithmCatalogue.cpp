// The catalogue of the 24 pipeline node types: what each factory declares and
// what a fresh object manager makes of it.

#include "ManagerFixture.h"

#include "algorithms/CAlgorithmNodeFactory.h"
#include "scene/CBuiltinFactories.h"

#include <gtest/gtest.h>

#include <QVector4D>

using namespace ManagerTest;

namespace {

// Chooses how the definition check treats the option list of a property: NoOptions expects a null
// pointer, EntityNames expects the factory's own list, and the last two expect fixed texts with
// their int values. EntityNames also makes the start value test skip the property.
enum Options { NoOptions, EntityNames, ToneMappingTypes, QualityTypes };

// One expected property, compared with the factory's definition and, through start, with a fresh
// node. The start value must hold an int, bool, QString or QVector4D, since sameValue() calls two
// values of another type different.
struct Definition {
    const char* name;
    EPropertyType type;
    const char* display;
    const char* description;
    Options options;
    CAny start; // the value of a node made without creation values
};

// One row of the catalogue and the parameter of one run of each Catalogue test. The texts are
// compared letter for letter, so a spelling changed in a factory has to change here too.
struct NodeType {
    // Doubles as the expected type id, because the ids follow the order of registration.
    int slot;
    const char* typeName;
    const char* displayName;
    unsigned int objectType;
    const char* icon;
    // Start of the generated name: a node made with "init" in an otherwise empty scene is called
    // prefix + "#0", for example "Algorithm_Noise#0".
    const char* prefix;
    // The node's own properties, in the order of its property list.
    std::vector<Definition> properties;
};

// The description is a parameter because AlgorithmToneMapping declares another text for its source
// than the other rows do.
Definition source(const char* description = "source image entity name")
{
    // The empty start value is a placeholder: the start value test skips properties with
    // EntityNames, because "init" gives them a name that depends on the scene.
    return {"source_name", PT_STRING, "Source Name", description, EntityNames, CAny(QString(""))};
}
Definition target()
{
    return {"target_name", PT_STRING, "Target Name", "target image entity name", EntityNames, CAny(QString(""))};
}
// For entity names beyond the usual pair, such as "blend_name" or "merge_name". They share
// EntityNames, so their definitions must point to the factory's entity list and their start values
// are not compared.
Definition entity(const char* name, const char* display, const char* description)
{
    return {name, PT_STRING, display, description, EntityNames, CAny(QString(""))};
}
// The start value goes into the CAny as an int, which is the type sameValue() looks for first.
// Without a start argument the row expects 0; "temp_value" passes 4500 and "blend_value" passes
// -1.
Definition number(const char* name, const char* display, const char* description, int start = 0,
                  Options options = NoOptions)
{
    return {name, PT_INT, display, description, options, CAny(start)};
}

const char* const Logic = "images/scenelogic.svg";

// The table is a local static, built on the first call, so whoever asks first, the suite
// instantiation or a test, finds it complete whatever the order of static initialisation.
const std::vector<NodeType>& catalogue()
{
    // The order of properties within a row counts, since the node test compares whole lists:
    // "blend_name" stands between source and target in AlgorithmImageBlend. The order of the rows
    // does not count, because the tests find each factory by its type name.
    static const std::vector<NodeType> types = {
        {BFS_ALGORITHM_GLOBAL_CONVERT_GRAY, "AlgorithmGlobalConvertGray", "AGConvertGray", 17, Logic,
         "AlgorithmGlobal_ConvertGray", {source(), target()}},
        {BFS_ALGORITHM_GLOBAL_BRIGHTNESS, "AlgorithmGlobalBrightness", "AGBrightness", 18, Logic,
         "AlgorithmGlobal_Brightness", {source(), target(), number("brightness_value", "Brightness", "brightness value")}},
        {BFS_ROI_MAKER, "ROIMaker", "ROIMaker", 22, "images/cut.svg", "ROIMaker",
         {source(), target(),
          {"roi", PT_VECTOR4, "ROI", "region of interest", NoOptions, CAny(QVector4D(0, 0, -1, -1))}}},
        {BFS_ALGORITHM_IMAGE_ENHANCE, "AlgorithmImageEnhance", "ImageEnhance", 27, Logic, "Algorithm_ImageEnhance",
         {source(), target(), number("strenth_value", "Strenth Value", "Image Enhance strenth value")}},
        {BFS_ALGORITHM_TONE_MAPPING, "AlgorithmToneMapping", "AGTOM", 26, "images/tsm.svg", "AlgorithmToneMapping",
         {source("source(origional) image entity name"),
          entity("merge_result_name", "Merge Result Name", "merge result image entity name"), target(),
          number("tom_type", "TOM Type", "tone mapping type", 0, ToneMappingTypes),
          number("ltb_strength_value", "LTB Strenth Value", "Image Tmo strength value"),
          number("lte_strength_value", "LTE Strenth Value", "Image Tmo strength value"),
          number("ftc_strength_value", "FTC Strenth Value", "Image Tmo strength value"),
          number("ltb_locallighting_value", "LTB Local Lighting", "LTB local lighting value"),
          number("lte_filllight_value", "LTE Fill Light", "LTE fill light value")}},
        {BFS_ALGORITHM_MERGE, "AlgorithmMerge", "Merge", 29, "images/billboardset.svg", "AlgorithmMerge",
         {source(), target()}},
        {BFS_ALGORITHM_GLOBAL_CONTRAST, "AlgorithmGlobalContrast", "AGContrast", 30, Logic, "AlgorithmGlobal_Contrast",
         {source(), target(), number("contrast_value", "Contrast", "contrast value")}},
        {BFS_ALGORITHM_GLOBAL_SATURATION, "AlgorithmGlobalSaturation", "AGSaturation", 31, Logic,
         "AlgorithmGlobal_Saturation", {source(), target(), number("saturation_value", "Saturation", "saturation value")}},
        {BFS_ALGORITHM_COLOR, "AlgorithmColor", "AColor", 23, Logic, "AlgorithmColor",
         {source(), target(), number("temp_value", "Temp", "temp value", 4500),
          number("tint_value", "Tint", "tint value", 550)}},
        {BFS_ALGORITHM_AUTO_WHITE_BALANCE, "AlgorithmAutoWhiteBalance", "AAWhiteBalance", 18, Logic,
         "AlgorithmAuto_WhiteBalance", {source()}},
        {BFS_ALGORITHM_LENS_CORRECTION, "AlgorithmLensCorrection", "AGLensCorrection", 38, Logic,
         "Algorithm_LensCorrection",
         {source(), target(), number("amount_value", "LensCorrection", "amount value"),
          number("midpoint_value", "LensCorrection", "midpoint value")}},
        {BFS_ALGORITHM_IMAGE_BLEND, "AlgorithmImageBlend", "AGBlend", 32, Logic, "AlgorithmImage_Blend",
         {source(), entity("blend_name", "Blend Name", "Blend image entity name"), target(),
          number("blend_value", "Blend", "blend value", -1)}},
        {BFS_ALGORITHM_ABERRATION, "AlgorithmAberration", "Aberration", 19, Logic, "Algorithm_Aberration",
         {source(), target(), number("aberration_red_value", "redvalue", "read value"),
          number("aberration_blue_value", "bluevalue", "blue value")}},
        {BFS_ALGORITHM_EXPOSURE, "AlgorithmExposure", "AExposure", 33, Logic, "AlgorithmGlobal_Exposure",
         {source(), target(), number("exposure_value", "Exposure", "exposure value")}},
        {BFS_ALGORITHM_SMOOTH_AND_SHARP, "AlgorithmSmoothAndSharp", "Smooth and Sharp", 20, Logic,
         "Algorithm_SmoonthSharp",
         {source(), target(), number("smoomthsp_radius_value", "radiusvalue", "radius value", 150),
          number("smoomthsp_amont_value", "amontvalue", "amont value"),
          number("smoomthsp_threshold_value", "thresholdvalue", "threshold value")}},
        {BFS_ALGORITHM_LIGHT_DARK, "AlgorithmLightDark", "ALightDark", 34, Logic, "AlgorithmGlobal_LightDark",
         {source(), target(), number("light_value", "Light", "light value"), number("dark_value", "Dark", "dark value")}},
        {BFS_ALGORITHM_WHITE_BLACK_POINT, "AlgorithmWhiteBlackPoint", "AWhiteBlackPoint", 35, Logic,
         "AlgorithmGlobal_WhiteBlackPoint",
         {source(), target(), number("white_value", "White", "white value"),
          number("black_value", "Black", "black value")}},
        {BFS_ROTATE, "Rotate", "AGRotate", 36, "images/rotate.svg", "Rotate",
         {source(), target(), number("angle_value", "Angle", "angle value")}},
        {BFS_ALGORITHM_CURVE, "AlgorithmCurve", "ACurve", 37, Logic, "AlgorithmGlobal_Curve", {source(), target()}},
        {BFS_ALGORITHM_GLOBAL_BEGIN, "AlgorithmGlobalBegin", "AGBegin", 39, "images/downarrow.svg",
         "AlgorithmGlobalBegin", {source(), target()}},
        {BFS_ALGORITHM_GLOBAL_END, "AlgorithmGlobalEnd", "AGEnd", 40, "images/uparrow.svg", "AlgorithmGlobalEnd",
         {source(), target()}},
        {BFS_ALGORITHM_NOISE, "AlgorithmNoise", "Noise", 28, Logic, "Algorithm_Noise",
         {source(), target(), number("strenth_value", "Strenth Value", "noise strenth value", -1)}},
        {BFS_ALGORITHM_SAVE_IMAGE, "AlgorithmSaveImage", "AGSave", 41, Logic, "Algorithm_Save",
         {source(), entity("merge_name", "Merge Name", "merge image entity name"),
          {"save_path", PT_STRING, "Save Path", "save image path", NoOptions, CAny(QString(""))},
          number("quality_type", "Quality Type", "Save quality type", 0, QualityTypes)}},
        {BFS_ALGORITHM_RESIZE, "AlgorithmResize", "AGResize", 18, "images/sendtoback.png", "AlgorithmResize",
         {source(), target(),
          {"keep_ratio", PT_BOOL, "Keep Aspect Ratio", "keep source aspect ratio", NoOptions, CAny(false)}}},
    };
    return types;
}

// The base properties every object has before its own, in list order.
const QStringList BaseProperties = {"parent",      "object_id", "name",        "layer",       "typename",
                                    "destroyed",   "pipelinepos", "loaded",    "selected",    "highlighted",
                                    "locked",      "modified",  "enable_work", "pre_script",  "post_script",
                                    "post_work_object", "last_error_code", "last_error_msg"};

// A null pointer gives an empty list, so a definition without options fails the comparison with a
// readable difference instead of crashing the test.
QStringList optionTexts(const QVector<SPropertyOption>* options)
{
    QStringList texts;
    if (options) {
        for (const SPropertyOption& option : *options)
            texts << option.text;
    }
    return texts;
}

// Position i here belongs to position i of optionTexts(), as both walk the same vector. The
// options must hold ints, so this serves the two fixed lists and not the entity names.
QList<int> optionValues(const QVector<SPropertyOption>* options)
{
    QList<int> values;
    if (options) {
        for (const SPropertyOption& option : *options)
            values << any_cast<int>(option.value);
    }
    return values;
}

// Compares by the type held in the first value. The pointer form of any_cast gives null for
// another type, so an int 0 and a bool false count as different: the first branch is taken and the
// cast of b to int fails.
bool sameValue(const CAny& a, const CAny& b)
{
    // The cast of b is tested before it is dereferenced; && stops there when b holds another type.
    if (const int* x = any_cast<int>(&a))
        return any_cast<int>(&b) && *x == *any_cast<int>(&b);
    if (const bool* x = any_cast<bool>(&a))
        return any_cast<bool>(&b) && *x == *any_cast<bool>(&b);
    if (const QString* x = any_cast<QString>(&a))
        return any_cast<QString>(&b) && *x == *any_cast<QString>(&b);
    // Compares the four components, as needed for the "roi" start value (0, 0, -1, -1).
    if (const QVector4D* x = any_cast<QVector4D>(&a))
        return any_cast<QVector4D>(&b) && *x == *any_cast<QVector4D>(&b);
    // Reached when the first value is empty or of a type not listed above, even if both are equal.
    // A property of a new type needs its own branch here before its start value can be checked.
    return false;
}

// Holds no state of its own. Each test builds a new ManagerScene, so names, numbering and objects
// of one row cannot affect the next.
class Catalogue : public ::testing::TestWithParam<NodeType> {};

} // namespace

// Looks at the registered factory alone and creates no node, so a failure here points to the
// declaration and not to the creation.
TEST_P(Catalogue, FactoryDeclaresTheTypeAndItsDefinitions)
{
    const NodeType& type = GetParam();
    ManagerScene scene;
    CBaseObjectFactory* factory = scene.manager->getObjectFactory(type.typeName);
    // The assertion ends the test for this row, since the checks below dereference the factory.
    ASSERT_NE(factory, nullptr);

    // Registered in slot order: the type id is the slot.
    EXPECT_EQ(factory->getTypeID(), static_cast<unsigned int>(type.slot));
    // Both sides are C strings, so the characters have to be compared; EXPECT_EQ would compare the
    // two addresses.
    EXPECT_STREQ(CBuiltinFactories::typeName(type.slot), type.typeName);
    EXPECT_EQ(factory->getTypeDisplayName(), type.displayName);
    EXPECT_EQ(factory->getObjectType(), type.objectType);
    EXPECT_EQ(factory->getIcon(), type.icon);
    EXPECT_TRUE(factory->isAddToObjectList());
    EXPECT_TRUE(factory->isRequirePlacement());
    EXPECT_EQ(factory->getCapabilities(), 4095u);
    EXPECT_EQ(factory->getPlaceHolderName(), "scbLight_Omni.mesh");
    // The name prefix is read through the pipeline node factory class, so the cast also proves
    // that this type is registered with a factory derived from it.
    auto* algorithmFactory = dynamic_cast<CAlgorithmNodeFactory*>(factory);
    ASSERT_NE(algorithmFactory, nullptr);
    EXPECT_EQ(algorithmFactory->getNamePrefix(), type.prefix);

    // Pipeline nodes show the layer again.
    CPropertyDef* layer = factory->findPropertyDefinition("layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->canRead());
    EXPECT_TRUE(layer->canWrite());

    // The base definitions and the node's own, nothing else.
    EXPECT_EQ(factory->getPropertyDefinitions().size(), static_cast<size_t>(BaseProperties.size())
                                                             + type.properties.size());
    for (const Definition& expected : type.properties) {
        SCOPED_TRACE(expected.name);
        // Found by name, so the order of the definitions plays no part here; the order is checked
        // on the created node.
        CPropertyDef* def = factory->findPropertyDefinition(expected.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->getType(), expected.type);
        EXPECT_EQ(def->getDisplayName(), expected.display);
        EXPECT_EQ(def->getDescription(), expected.description);
        EXPECT_TRUE(def->canRead());
        EXPECT_TRUE(def->canWrite());
        EXPECT_TRUE(def->getTrackChanges());
        switch (expected.options) {
        case NoOptions:
            // A property without a choice has no list at all; a pointer to an empty list would
            // fail.
            EXPECT_EQ(def->getOptions(), nullptr);
            break;
        case EntityNames:
            // Compares pointers, not contents: the definition has to share the factory's list, and
            // a copy with equal names would fail.
            EXPECT_EQ(def->getOptions(), factory->getEntityNameOptions());
            break;
        case ToneMappingTypes:
            EXPECT_EQ(optionTexts(def->getOptions()), QStringList({"NONE", "LTB", "LTE", "FTC"}));
            // The values pair with the texts by position, so "LTE" stands for 2. The start value 0
            // of "tom_type" is therefore "NONE".
            EXPECT_EQ(optionValues(def->getOptions()), QList<int>({0, 1, 2, 3}));
            break;
        case QualityTypes:
            EXPECT_EQ(optionTexts(def->getOptions()), QStringList({"HIGH", "MIDDLE", "LOW"}));
            // The values run downwards while the texts run from high to low: "HIGH" is 2 and "LOW"
            // is 0. The start value 0 of "quality_type" therefore means "LOW", although "HIGH"
            // comes first in the list.
            EXPECT_EQ(optionValues(def->getOptions()), QList<int>({2, 1, 0}));
            break;
        }
    }
}

// Creates a node from a map that holds nothing but "init", so apart from the name and the entity
// names its values have to come from the type's own defaults.
TEST_P(Catalogue, NodeHasItsPropertiesInOrderWithTheirStartValues)
{
    const NodeType& type = GetParam();
    ManagerScene scene;
    PropertyValueMap values;
    // This key asks for the name made from the prefix, which the name check below relies on. It
    // also sets the entity names, which is why those are left out of the value check.
    values.insert("init", SPropertyValue(PT_STRING, CAny(QString(""))));
    CBaseObject* node = scene.manager->createObject(nullptr, type.typeName, values, false, false);
    ASSERT_NE(node, nullptr);
    // The scene is new, so the numbering of this prefix begins at 0.
    EXPECT_EQ(node->getName(), QString(type.prefix) + "#0");
    EXPECT_EQ(node->getTypeName(), type.typeName);

    QStringList order;
    // Collects the names as they stand in the node's list. One comparison of whole lists then
    // catches a missing, an extra and a misplaced property.
    for (IPropertyBase* property : node->getProperties()->getPropertyVector())
        order << property->getName();
    QStringList expected = BaseProperties;
    for (const Definition& definition : type.properties)
        expected << definition.name;
    EXPECT_EQ(order, expected);

    for (const Definition& definition : type.properties) {
        if (definition.options == EntityNames)
            continue; // "init" filled them in (see the frame's tests)
        IPropertyBase* property = node->getProperty(definition.name);
        ASSERT_NE(property, nullptr) << definition.name;
        // The value has to match in type as well as in content: a "keep_ratio" stored as int 0
        // would not equal the expected false.
        EXPECT_TRUE(sameValue(property->getAnyValue(), definition.start)) << definition.name;
    }
    QString text;
    // Creation alone must not leave an error behind: the code is 0 and the message is empty before
    // the first run.
    EXPECT_EQ(node->getLastError(&text), 0);
    EXPECT_EQ(text, "");
}

// The type name becomes the last part of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each name once, so a display name such as "Smooth and Sharp"
// would not do.
INSTANTIATE_TEST_SUITE_P(AllNodeTypes, Catalogue, ::testing::ValuesIn(catalogue()),
                         [](const ::testing::TestParamInfo<NodeType>& info) { return std::string(info.param.typeName); });

// A fresh object manager registers every built-in type, in slot order, with
// type ids 0 to 30 and no gap; a duplicate makes the same type.
TEST(CatalogueRegistration, EveryBuiltInSlotIsFilledInOrder)
{
    ManagerScene scene;
    for (int slot = 0; slot < BFS_COUNT; ++slot) {
        // Names the slot in the failure output, since the checks in the loop are the same for each
        // type.
        SCOPED_TRACE(CBuiltinFactories::typeName(slot));
        ASSERT_NE(CBuiltinFactories::maker(slot), nullptr);
        CBaseObjectFactory* factory = scene.manager->getObjectFactory(CBuiltinFactories::typeName(slot));
        ASSERT_NE(factory, nullptr);
        // Holds only while the manager registers the types in slot order; a type inserted out of
        // order would shift the ids after it.
        EXPECT_EQ(factory->getTypeID(), static_cast<unsigned int>(slot));
    }
    // The loop passes for any number of slots, so the count is pinned here: the 24 types of the
    // catalogue and 7 others. Adding a built-in type means changing this number.
    EXPECT_EQ(BFS_COUNT, 31);

    for (const NodeType& type : catalogue()) {
        CBaseObjectFactory* factory = scene.manager->getObjectFactory(type.typeName);
        // The duplicate belongs to the caller, and the unique_ptr deletes it at the end of each
        // turn.
        std::unique_ptr<CBaseObjectFactory> copy(factory->duplicate(nullptr));
        // Applied to the objects and not to the pointers, typeid gives the class they really have.
        // A factory class that inherited duplicate() from its base and got a base object back
        // would fail here.
        EXPECT_EQ(typeid(*copy), typeid(*factory)) << type.typeName;
        EXPECT_EQ(copy->getTypeID(), factory->getTypeID()) << type.typeName;
        EXPECT_EQ(copy->getTypeName(), factory->getTypeName()) << type.typeName;
    }
}

// Brightness, automatic white balance and resize share object type 18, so
// selecting objects by type groups them.
TEST(CatalogueRegistration, ObjectType18IsShared)
{
    ManagerScene scene;
    // One map for each call, because createObject() takes the map by reference and may change it,
    // as it does when it removes "init".
    PropertyValueMap a, b, c;
    CBaseObject* brightness = scene.manager->createObject(nullptr, "AlgorithmGlobalBrightness", a, false, false);
    CBaseObject* balance = scene.manager->createObject(nullptr, "AlgorithmAutoWhiteBalance", b, false, false);
    CBaseObject* resize = scene.manager->createObject(nullptr, "AlgorithmResize", c, false, false);
    for (CBaseObject* node : {brightness, balance, resize}) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getObjectType(), 18u);
    }
    QVector<CBaseObject*> grouped;
    // The scene holds no other object of this type, so exactly the three nodes made above are
    // expected.
    scene.manager->getObjectList(18u, grouped);
    EXPECT_EQ(grouped.size(), 3);
}
