// The batch job text: what the window writes, and what the worker's reader
// makes of it (job fields, and the values it sets on the scene's nodes).

#include "BatchJobText.h"
#include "CBatchJobReader.h"

#include "ManagerFixture.h"

#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"

#include <gtest/gtest.h>

using namespace Vesk;
using namespace ManagerTest;

namespace {

// The window's choices of a typical COMPOSE job, folders with spaces.
BatchJobChoices composeChoices()
{
    // The ten slider values, 40 and -12 down to 61, are all different, so a value written to the
    // wrong element or set on the wrong node shows up in the comparison. Keep them distinct when
    // adding one.
    BatchJobChoices c;
    c.inputFolder = "/home/ann/My Pictures/in";
    c.outputFolder = "/home/ann/out dir";
    c.overwrite = true;
    c.jpegOutput = true;
    c.hdrOutput = true;
    c.mode = 3;
    // The group size is text on this side; the reader turns it into the number 3.
    c.groupSize = "3";
    c.alignment = true;
    c.antiGhost = false;
    c.toneMapping = 1;
    c.ltbStrength = 40;
    c.ltbLocalLighting = -12;
    c.temperature = 5;
    c.tint = -3;
    c.brightness = 10;
    c.contrast = 20;
    c.saturation = 30;
    c.whitePoint = 44;
    c.blackPoint = 7;
    c.noise = 61;
    return c;
}

// The comparison is exact, so indentation, element order and the final line feed all count. A
// space in a folder is written as "<", which XML must escape: "My Pictures" becomes
// "My&lt;Pictures". The algorithm attribute is what ties a param to a node in the reader: 9 is the
// brightness node, 16 the black point, 32 the noise strength.
const char* const GoldenCompose = R"(<?xml version="1.0"?>
<!DOCTYPE xml>
<batch>
    <imageInputPath>/home/ann/My&lt;Pictures/in</imageInputPath>
    <imageOutputPath>/home/ann/out&lt;dir</imageOutputPath>
    <overWrite>1</overWrite>
    <ColorSpace>0</ColorSpace>
    <Intent>0</Intent>
    <quality>1</quality>
    <OutputFormat>JPG</OutputFormat>
    <OutputFormat>HDR</OutputFormat>
    <mode mode_type="3" name="COMPOSE">
        <compose_number>3</compose_number>
        <alignment>1</alignment>
        <Antighost>0</Antighost>
        <tonemapping type="1" name="LTB">
            <param algorithm="1" name="LTB_Strength">40</param>
            <param algorithm="2" name="LTB_Local_Lighting">-12</param>
        </tonemapping>
    </mode>
    <fineTunning>
        <param algorithm="18" name="temp">5</param>
        <param algorithm="19" name="tint">-3</param>
    </fineTunning>
    <fineTunning>
        <param algorithm="9" name="brightness">10</param>
        <param algorithm="10" name="contrast">20</param>
        <param algorithm="11" name="saturation">30</param>
        <param algorithm="15" name="white_point">44</param>
        <param algorithm="16" name="black_point">7</param>
        <param algorithm="32" name="noise_strength">61</param>
    </fineTunning>
</batch>
)";

// A real object manager with the batch scene's parameter nodes, by name.
struct BatchScene : ManagerScene {
    // The names, with their "#0" endings, must match those the reader looks for, or lookUpNodes
    // finds no node. The scene has no exposure, curve or sharpen node, and BatchParamIds relies on
    // that to get its "Can not find algorithm" lines.
    BatchScene()
    {
        tone = make<CAlgorithmToneMapping>("AlgorithmToneMapping", "AlgorithmToneMapping");
        brightness = make<CAlgorithmGlobalBrightness>("AlgorithmGlobalBrightness", "AlgorithmGlobal_Brightness#0");
        contrast = make<CAlgorithmGlobalContrast>("AlgorithmGlobalContrast", "AlgorithmGlobal_Contrast#0");
        saturation = make<CAlgorithmGlobalSaturation>("AlgorithmGlobalSaturation", "AlgorithmGlobal_Saturation#0");
        whiteBlack = make<CAlgorithmWhiteBlackPoint>("AlgorithmWhiteBlackPoint", "AlgorithmGlobal_WhiteBlackPoint#0");
        colour = make<CAlgorithmColor>("AlgorithmColor", "AlgorithmColor#0");
        noise = make<CAlgorithmNoise>("AlgorithmNoise", "Algorithm_Noise#0");
        // Drops whatever creating the nodes logged, since tests count the lines of the log from
        // here on.
        log.lines.clear();
    }
    // Creates a node through the manager with both link names set to "NONE". The result is null if
    // the created object is not a T.
    template <typename T> T* make(const char* type, const char* name)
    {
        PropertyValueMap values;
        values.insert("source_name", text("NONE"));
        values.insert("target_name", text("NONE"));
        return dynamic_cast<T*>(create(type, name, nullptr, values));
    }
    // Counts the lines that match in full text and level, on channel 0; a line that merely
    // contains the text does not count.
    int lines(const QString& text, int level) const
    {
        int n = 0;
        for (const LogRecorder::Line& line : log.lines)
            n += line.text == text && line.level == level && line.channel == 0 ? 1 : 0;
        return n;
    }

    // Filled by the constructor. Tests read through these pointers what the reader has set on the
    // nodes it found by name.
    CAlgorithmToneMapping* tone = nullptr;
    CAlgorithmGlobalBrightness* brightness = nullptr;
    CAlgorithmGlobalContrast* contrast = nullptr;
    CAlgorithmGlobalSaturation* saturation = nullptr;
    CAlgorithmWhiteBlackPoint* whiteBlack = nullptr;
    CAlgorithmColor* colour = nullptr;
    CAlgorithmNoise* noise = nullptr;
};

// A job text around the given `mode` children and top-level elements.
QString job(const QString& top, const QString& mode = QString(), const QString& root = "batch")
{
    // One arg call with three strings fills the places in a single pass, so a "%1" inside top or
    // mode would stay as it is. The root name goes into both the start and the end tag. The mode
    // is fixed at 3, which is why the flag cases expect 3.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE xml>\n<%1>%2<mode mode_type=\"3\">%3</mode></%1>\n")
        .arg(root, top, mode);
}

// Pins the whole text at once, so a change of layout, order or default in the writer fails here
// even if the reader would still accept the result.
TEST(BatchJobText, WritesTheGoldenText)
{
    EXPECT_EQ(writeBatchJob(composeChoices()).toStdString(), std::string(GoldenCompose));
}

TEST(BatchJobText, LeavesOutToneMappingInLdrAndWithoutOperator)
{
    // toneMapping stays 1 here, so it is the mode alone that removes the element. The next block
    // turns this round: mode 3 is kept and the operator is 0.
    BatchJobChoices ldr = composeChoices();
    ldr.mode = 1;
    const QString ldrText = writeBatchJob(ldr);
    EXPECT_FALSE(ldrText.contains("tonemapping"));
    EXPECT_TRUE(ldrText.contains("<mode mode_type=\"1\" name=\"LDR\">"));

    BatchJobChoices none = composeChoices();
    none.toneMapping = 0;
    EXPECT_FALSE(writeBatchJob(none).contains("tonemapping"));

    // With one of the two formats off, the other must still get its OutputFormat element, because
    // the formats are written independently.
    BatchJobChoices other = composeChoices();
    other.mode = 7;
    other.jpegOutput = false;
    const QString otherText = writeBatchJob(other);
    EXPECT_TRUE(otherText.contains("<mode mode_type=\"7\" name=\"RAW\">"));
    EXPECT_FALSE(otherText.contains("JPG"));
    EXPECT_TRUE(otherText.contains("<OutputFormat>HDR</OutputFormat>"));
}

// Without a space or a "<" there is nothing to replace, so the element carries neither an entity
// nor the exact attribute.
TEST(BatchJobText, FolderWithoutSpacesIsWrittenUnchanged)
{
    BatchJobChoices c = composeChoices();
    c.inputFolder = "/data/in";
    EXPECT_TRUE(writeBatchJob(c).contains("<imageInputPath>/data/in</imageInputPath>"));
}

// Every folder the window lets through comes back from the reader exactly:
// the text once turned each "<" into a space, so /photos/a<b came back as
// /photos/a b.
struct FolderCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    QString folder;
    QString written; // the input element as written; empty: not checked
};

class BatchJobFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(BatchJobFolders, RoundTripExactly)
{
    const FolderCase& c = GetParam();
    // The round trip is promised just for folders that pass this check, so a case that fails it
    // belongs in RefusesFoldersTheTextCannotCarry instead.
    ASSERT_TRUE(batchJobCanCarry(c.folder));
    BatchJobChoices choices = composeChoices();
    choices.inputFolder = c.folder;
    // The output folder repeats the special characters with "/out" behind them, so both elements
    // are tested and a trailing space or carriage return also occurs in the middle of a path.
    choices.outputFolder = c.folder + QStringLiteral("/out");
    const QString text = writeBatchJob(choices);
    if (!c.written.isEmpty()) {
        EXPECT_TRUE(text.contains(c.written)) << text.toStdString();
    }
    // This reader has neither a log nor nodes. The job's fields are still read, although the text
    // also holds tone mapping and param elements.
    CBatchJobReader reader;
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(text, state)) << text.toStdString();
    EXPECT_EQ(state.inputFolder, c.folder);
    EXPECT_EQ(state.outputFolder, c.folder + QStringLiteral("/out"));
}

// A folder with a "<" of its own gets exact="1" and keeps its spaces: "/photos/a <b" is written as
// "/photos/a &lt;b". Carriage returns go out as &#13; because an XML parser turns a raw CR or CR
// LF into a single line feed; the line feed itself can stay raw. BeyondTheBasicPlane holds a
// character that takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Folders, BatchJobFolders,
    ::testing::Values(
        // Without a "<" of its own a folder is written as it always was.
        FolderCase{"Space", "/photos/a b", "<imageInputPath>/photos/a&lt;b</imageInputPath>"},
        FolderCase{"LessThan", "/photos/a<b", "<imageInputPath exact=\"1\">/photos/a&lt;b</imageInputPath>"},
        FolderCase{"LessThanAndSpace", "/photos/a <b", "<imageInputPath exact=\"1\">/photos/a &lt;b</imageInputPath>"},
        FolderCase{"MarkupCharacters", "/photos/&amp; \"q\" 'a' ]]> x>y", ""},
        FolderCase{"LeadingAndTrailingSpaces", "  /photos/ x ", ""},
        FolderCase{"TabAndLineFeed", "/photos/a\tb\nc", ""},
        FolderCase{"CarriageReturns", "/photos/a\rb\r\nc\r",
                   "<imageInputPath>/photos/a&#13;b&#13;\nc&#13;</imageInputPath>"},
        FolderCase{"CarriageReturnWithLessThan", "/p<\r", "<imageInputPath exact=\"1\">/p&lt;&#13;</imageInputPath>"},
        FolderCase{"BeyondTheBasicPlane", QString::fromUtf8("/photos/\xc3\xa9t\xc3\xa9 \xf0\x9d\x84\x9e<"), ""},
        FolderCase{"RelativeName", "a<b", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// The exact mark belongs to one element, not to the job: here the input folder carries it and the
// output folder does not, and in both the character must come back right.
TEST(BatchJobText, BothFoldersOfOneJobKeepTheirOwnForm)
{
    BatchJobChoices c = composeChoices();
    c.inputFolder = "/photos/a<b";
    c.outputFolder = "/photos/a b";
    const QString text = writeBatchJob(c);
    CBatchJobReader reader;
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(text, state));
    EXPECT_EQ(state.inputFolder, "/photos/a<b");
    EXPECT_EQ(state.outputFolder, "/photos/a b");
}

// What XML 1.0 cannot hold, the writer would drop; white space alone is
// read back empty.
TEST(BatchJobText, RefusesFoldersTheTextCannotCarry)
{
    // The characters sit at the edges of what XML 1.0 allows: 0x1f is the last control character
    // before the space, and 0xFFFE and 0xFFFF lie just past 0xFFFD, which is accepted below. Tab,
    // CR and LF are legal characters, so the second entry is refused for being nothing but white
    // space.
    const QString refused[] = {
        QString(),
        QStringLiteral(" \t\r\n"),
        QStringLiteral("/photos/a") + QChar(0x01) + QStringLiteral("b"),
        QStringLiteral("/photos/a") + QChar(0x1f),
        QStringLiteral("/photos/a") + QChar(0xFFFE),
        QStringLiteral("/photos/a") + QChar(0xFFFF),
        QStringLiteral("/photos/a") + QChar(0xD834),                       // high surrogate at the end
        QStringLiteral("/photos/a") + QChar(0xD834) + QStringLiteral("b"), // high surrogate alone
        QStringLiteral("/photos/a") + QChar(0xDD1E) + QStringLiteral("b"), // low surrogate alone
    };
    // The failing folder is shown as hex bytes, since several of these cannot be printed.
    for (const QString& folder : refused)
        EXPECT_FALSE(batchJobCanCarry(folder)) << folder.toUtf8().toHex().toStdString();
    // The same two halves that are refused alone above form one valid character when they stand
    // together in this order.
    EXPECT_TRUE(batchJobCanCarry(QStringLiteral("/photos/a") + QChar(0xD834) + QChar(0xDD1E)));
    EXPECT_TRUE(batchJobCanCarry(QStringLiteral("/photos/a") + QChar(0xFFFD)));
}

// Texts in the first form (hand-made, or from before the exact form) still
// read with "<" standing for a space; only exact="1" keeps a "<".
TEST(BatchJobReader, FolderWithoutTheExactMarkReadsLessThanAsSpace)
{
    CBatchJobReader reader;
    BatchJobState state;
    // exact="0" counts the same as no attribute at all.
    ASSERT_TRUE(reader.parseJob(job("<imageInputPath>/a&lt;b</imageInputPath>"
                                    "<imageOutputPath exact=\"0\">/c&lt;d</imageOutputPath>"),
                                state));
    EXPECT_EQ(state.inputFolder, "/a b");
    EXPECT_EQ(state.outputFolder, "/c d");
    // With the mark, both characters stand for themselves: the "<" stays and so does the space.
    // The second parse replaces the folder left in the state by the first.
    ASSERT_TRUE(reader.parseJob(job("<imageInputPath exact=\"1\">/a&lt;b c</imageInputPath>"), state));
    EXPECT_EQ(state.inputFolder, "/a<b c");
}

TEST(BatchJobReader, RoundTripsTheWindowsChoices)
{
    BatchScene scene;
    CBatchJobReader reader(scene.base->getLog());
    // The nodes must be looked up before parsing, because parseJob sets the param values on them
    // while it reads the text; afterwards it would be too late for this job.
    reader.lookUpNodes(scene.manager.get());
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(writeBatchJob(composeChoices()), state));

    EXPECT_EQ(state.inputFolder, "/home/ann/My Pictures/in");
    EXPECT_EQ(state.outputFolder, "/home/ann/out dir");
    EXPECT_TRUE(state.overwrite);
    EXPECT_TRUE(state.jpegOutput);
    EXPECT_TRUE(state.hdrOutput);
    EXPECT_EQ(state.mode, 3);
    EXPECT_EQ(state.groupSize, 3);
    EXPECT_TRUE(state.alignment);
    EXPECT_FALSE(state.antiGhost);
    EXPECT_EQ(state.toneMappingType, 1);
    // composeChoices sets none of these three; the writer puts 0, 0 and 1 into the text, as the
    // golden text shows.
    EXPECT_EQ(state.colourSpace, 0);
    EXPECT_EQ(state.intent, 0);
    EXPECT_EQ(state.quality, 1);

    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTB);
    EXPECT_EQ(scene.tone->getLTBStrengthValue(), 40);
    EXPECT_EQ(scene.tone->getLTBLocalLightingValue(), -12);
    EXPECT_EQ(scene.colour->getTempValue(), 5);
    EXPECT_EQ(scene.colour->getTintValue(), -3);
    EXPECT_EQ(scene.brightness->getValue(), 10);
    EXPECT_EQ(scene.contrast->getValue(), 20);
    EXPECT_EQ(scene.saturation->getValue(), 30);
    EXPECT_EQ(scene.whiteBlack->getWhiteValue(), 44);
    EXPECT_EQ(scene.whiteBlack->getBlackValue(), 7);
    EXPECT_EQ(scene.noise->getValue(), 61); // the noise slider, not the black point
    // Every id the window writes has its node: nothing is logged.
    for (const LogRecorder::Line& line : scene.log.lines)
        EXPECT_NE(line.level, 3) << line.text.toStdString();
    // Setting values with the nodes' work switched off leaves it on again.
    EXPECT_TRUE(scene.noise->canWork());
    EXPECT_TRUE(scene.tone->canWork());
}

// One job text, given as its top-level part and the children of its mode element, with the fields
// expected after reading.
struct FlagCase {
    const char* name;
    QString top;
    QString mode;
    bool overwrite;
    bool alignment;
    bool antiGhost;
    int modeNumber;
};

class BatchJobFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(BatchJobFlags, ReadsFlagsAndDefaults)
{
    // No log and no nodes are needed here, since the flags end up in the state alone.
    const FlagCase& c = GetParam();
    CBatchJobReader reader;
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(job(c.top, c.mode), state));
    EXPECT_EQ(state.overwrite, c.overwrite);
    EXPECT_EQ(state.alignment, c.alignment);
    EXPECT_EQ(state.antiGhost, c.antiGhost);
    EXPECT_EQ(state.mode, c.modeNumber);
}

// A missing overWrite allows overwriting, while a missing alignment or Antighost means off. For
// alignment, a number other than 0 such as 5 is on, and text that gives no number, empty or "yes",
// is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchJobFlags,
    ::testing::Values(FlagCase{"NoOverWriteAllows", "", "", true, false, false, 3},
                      FlagCase{"OverWrite2Refuses", "<overWrite>2</overWrite>", "", false, false, false, 3},
                      FlagCase{"OverWrite1Allows", "<overWrite>1</overWrite>", "", true, false, false, 3},
                      FlagCase{"Alignment5IsOn", "", "<alignment>5</alignment>", true, true, false, 3},
                      FlagCase{"EmptyAlignmentIsOff", "", "<alignment></alignment>", true, false, false, 3},
                      FlagCase{"AntighostOn", "", "<Antighost>1</Antighost>", true, false, true, 3},
                      FlagCase{"MalformedAlignmentIsOff", "", "<alignment>yes</alignment>", true, false, false,
                               3}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(BatchJobReader, JobWithoutModeIsRawWithoutGhostReduction)
{
    // The text also lacks the XML declaration and the DOCTYPE, and the reader takes it all the
    // same. Mode 0 is what remains when there is no mode element.
    CBatchJobReader reader;
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob("<batch><imageInputPath>/a</imageInputPath></batch>", state));
    EXPECT_EQ(state.mode, 0);
    EXPECT_FALSE(state.antiGhost);
    EXPECT_EQ(state.inputFolder, "/a");
    EXPECT_FALSE(state.jpegOutput);
    EXPECT_FALSE(state.hdrOutput);
}

TEST(BatchJobReader, ReadsAnotherRootNameTheSameWay)
{
    // The OutputFormat elements are read one by one: JPG sets its flag, and PNG sets neither flag
    // and does not make the parse fail.
    CBatchJobReader reader;
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(job("<imageOutputPath>/x&lt;y</imageOutputPath><OutputFormat>JPG</OutputFormat>"
                                    "<OutputFormat>PNG</OutputFormat>",
                                    "<compose_number>4</compose_number>", "job"),
                                state));
    EXPECT_EQ(state.outputFolder, "/x y");
    EXPECT_TRUE(state.jpegOutput);
    EXPECT_FALSE(state.hdrOutput);
    EXPECT_EQ(state.groupSize, 4);
}

TEST(BatchJobReader, BrokenTextIsLoggedAndReadsNothing)
{
    // The end tag of batch meets a folder element that is still open. The "/a" before it was
    // readable, yet the state must stay empty, so a broken job cannot run on half of its fields.
    // lookUpNodes is not called, which leaves the parse error as the single line in the log.
    BatchScene scene;
    CBatchJobReader reader(scene.base->getLog());
    BatchJobState state;
    EXPECT_FALSE(reader.parseJob("<batch><imageInputPath>/a</batch>", state));
    EXPECT_TRUE(state.inputFolder.isEmpty());
    ASSERT_EQ(scene.log.lines.size(), 1);
    EXPECT_EQ(scene.log.lines[0].level, 3);
    EXPECT_TRUE(scene.log.lines[0].text.contains("line 1")) << scene.log.lines[0].text.toStdString();
}

TEST(BatchJobReader, CurvePointsPairItems)
{
    // Items are taken two at a time as x and y, and a last item without a partner is dropped:
    // "10,20,30" gives just (10, 20). An empty item keeps its place and counts as 0, so
    // "10,,30,40" gives (10, 0) and (30, 40) and the later pairs do not shift. Text that is no
    // number also counts as 0.
    EXPECT_EQ(CBatchJobReader::curvePoints("10,20,30"), QVector<QPoint>({QPoint(10, 20)}));
    EXPECT_EQ(CBatchJobReader::curvePoints("10,,30,40"), QVector<QPoint>({QPoint(10, 0), QPoint(30, 40)}));
    EXPECT_EQ(CBatchJobReader::curvePoints("a,5"), QVector<QPoint>({QPoint(0, 5)}));
    EXPECT_TRUE(CBatchJobReader::curvePoints("").isEmpty());
}

// A param id and the log line that setting it must cause in BatchScene; the level is ignored when
// no line is expected.
struct IdCase {
    const char* name;
    int id;
    QString text; // expected log line; empty for none
    int level;
};

class BatchParamIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(BatchParamIds, LogsOnlyWhatTheTableSays)
{
    const IdCase& c = GetParam();
    BatchScene scene;
    CBatchJobReader reader(scene.base->getLog());
    reader.lookUpNodes(scene.manager.get());
    BatchJobState state;
    // The value "10,20" is one curve point for the curve id and is passed unchanged to the other
    // ids as well; the test looks at the log, not at the values set.
    ASSERT_TRUE(reader.parseJob(job(QStringLiteral("<fineTunning><param algorithm=\"%1\">10,20</param></fineTunning>")
                                        .arg(c.id)),
                                state));
    if (c.text.isEmpty()) {
        EXPECT_TRUE(scene.log.lines.isEmpty()) << scene.log.lines.value(0).text.toStdString();
    } else {
        // Has to stop the test on failure, because the message below reads the first line.
        ASSERT_EQ(scene.log.lines.size(), 1);
        EXPECT_EQ(scene.lines(c.text, c.level), 1) << scene.log.lines[0].text.toStdString();
    }
}

// Ids 12, 17 and 25 are known to the reader but have no node in BatchScene, so the missing name is
// logged at level 3. Id -2 gives a different line at level 1. The ids marked silent log nothing,
// and id 9 finds its node.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchParamIds,
    ::testing::Values(IdCase{"Id6Silent", 6, "", 0}, IdCase{"Id21Silent", 21, "", 0}, IdCase{"Id40Silent", 40, "", 0},
                      IdCase{"Minus1Silent", -1, "", 0}, IdCase{"Id0Silent", 0, "", 0},
                      IdCase{"Minus2Level1", -2, "error use CVxServerThread::setAlgorithmParam!", 1},
                      IdCase{"Id12NoExposureNode", 12, "Can not find algorithm AlgorithmGlobal_Exposure#0!", 3},
                      IdCase{"Id17NoCurveNode", 17, "Can not find algorithm AlgorithmGlobal_Curve#0!", 3},
                      IdCase{"Id25NoSharpenNode", 25, "Can not find algorithm Algorithm_SmoonthSharp#0!", 3},
                      IdCase{"Id9Applied", 9, "", 0}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

TEST(BatchJobReader, NodeOfAnotherClassIsNotSet)
{
    BatchScene scene;
    // A brightness node under the contrast node's name.
    scene.make<CAlgorithmGlobalBrightness>("AlgorithmGlobalBrightness", "Other");
    CBatchJobReader reader(scene.base->getLog());
    reader.lookUpNodes(scene.manager.get());
    // Several ids share a node: 0 and 5 both give the tone mapping node. The result is null both
    // for an id whose node is not in the scene (12) and for 41.
    EXPECT_EQ(reader.node(10), scene.contrast);
    EXPECT_EQ(reader.node(0), scene.tone);
    EXPECT_EQ(reader.node(5), scene.tone);
    EXPECT_EQ(reader.node(12), nullptr);
    EXPECT_EQ(reader.node(41), nullptr);
    // Clears the lines logged so far, so the count below covers the second reader alone.
    scene.log.lines.clear();

    // This reader logs into the first scene but looks for its nodes in another, empty one. Its
    // message can therefore be counted in scene, and the contrast node there must keep its 0.
    CBatchJobReader wrong(scene.base->getLog());
    ManagerScene other;
    wrong.lookUpNodes(other.manager.get()); // an empty scene: no nodes
    // Calls the setter directly, without a job text, to test one param on its own.
    BatchAlgorithmParam param;
    param.id = 10;
    param.value = 33;
    wrong.setAlgorithmParam(param);
    EXPECT_EQ(scene.lines("Can not find algorithm AlgorithmGlobal_Contrast#0!", 3), 1);
    EXPECT_EQ(scene.contrast->getValue(), 0);
}

// The order of the three parses matters. Type 2 first moves the node to LTE, so that the unknown
// type 9 can be seen to leave it there, although the state does record 9. A missing type then
// reads as 0, which is a known type and sets NONE.
TEST(BatchJobReader, UnknownToneMappingTypeLeavesTheNode)
{
    BatchScene scene;
    CBatchJobReader reader(scene.base->getLog());
    reader.lookUpNodes(scene.manager.get());
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(job("", "<tonemapping type=\"2\"/>"), state));
    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTE);
    ASSERT_TRUE(reader.parseJob(job("", "<tonemapping type=\"9\"/>"), state));
    EXPECT_EQ(state.toneMappingType, 9);
    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::LTE);
    ASSERT_TRUE(reader.parseJob(job("", "<tonemapping/>"), state));
    EXPECT_EQ(state.toneMappingType, 0);
    EXPECT_EQ(scene.tone->getTOMType(), CAlgorithmToneMapping::NONE);
}

TEST(BatchJobReader, ToneMappingTypeKeptWithoutNode)
{
    // The state gets its type even when there is no node to set it on. The element holds both a
    // type and a param for the tone mapping node, yet the missing node is logged once, not twice.
    ManagerScene empty;
    CBatchJobReader reader(empty.base->getLog());
    reader.lookUpNodes(empty.manager.get());
    BatchJobState state;
    ASSERT_TRUE(reader.parseJob(job("", "<tonemapping type=\"3\" name=\"FTC\"><param algorithm=\"5\">9</param>"
                                        "</tonemapping>"),
                                state));
    EXPECT_EQ(state.toneMappingType, 3);
    EXPECT_EQ(empty.log.count("Can not find algorithm AlgorithmToneMapping!"), 1);
}

} // namespace
