#include "HostileXml.h"
#include "MessageCapture.h"
#include "PresetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every stored value set to something recognisable, within its slider.
ParameterValues sampleValues()
{
    ParameterValues v{};
    const int ids[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22,
                       25, 26, 27, 28, 29, 30, 31, 32};
    for (int id : ids)
        v[static_cast<size_t>(id)] = id + 1;
    v[0] = 2;
    v[9] = -150;
    v[18] = 4500;
    v[19] = 550;
    v[26] = 1000;
    return v;
}

const QVector<QPoint> kCurve{{0, 150}, {60, 75}, {150, 0}, {150, 150}};

// `copies` branches of `depth` nested elements: a few bytes a level in the
// file, and a line indented three blanks a level in a document writer's
// output.
QByteArray deepBranch(int depth, int copies, const QByteArray& tag = "a")
{
    return (("<" + tag + ">").repeated(depth) + ("</" + tag + ">").repeated(depth)).repeated(copies);
}

QByteArray presetText(const QString& tag, const QString& body)
{
    return QStringLiteral("<HDR_BrivanePro><AlgParamValue><%1>%2</%1></AlgParamValue></HDR_BrivanePro>")
        .arg(tag, body)
        .toUtf8();
}

// A preset element as a hand-edited file may hold it: one value and a
// three-pair curve.
QString handMadePreset(const QString& tag, int brightness)
{
    return QStringLiteral("<%1><EPA_BRIGHTNESS>%2</EPA_BRIGHTNESS><CurvePoint>"
                          "<curvePoint_0_X>0</curvePoint_0_X><curvePoint_0_Y>10</curvePoint_0_Y>"
                          "<curvePoint_1_X>10</curvePoint_1_X><curvePoint_1_Y>0</curvePoint_1_Y>"
                          "<curvePoint_2_X>10</curvePoint_2_X><curvePoint_2_Y>10</curvePoint_2_Y>"
                          "</CurvePoint></%1>")
        .arg(tag)
        .arg(brightness);
}

class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("parameterValues.xml"));
        writeBytes(path, PresetFile::emptyStore());
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(PresetFileTest, SaveWritesTheGoldenLayoutAndLoadGivesEverythingBack)
{
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("Evening_1"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(readBytes(path), readBytes(QStringLiteral(BRIVANE_TEST_DATA_DIR "/presets/one_preset.xml")));

    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("Evening_1"), &p), PresetFile::Status::Ok);
    const ParameterValues expected = sampleValues();
    EXPECT_EQ(p.values, expected);
    EXPECT_EQ(p.curve, kCurve);
    EXPECT_EQ(p.pairsRead, 4);
}

TEST_F(PresetFileTest, ASkeletonListsNothingAndOneSaveAddsOneFullPreset)
{
    PresetFile file(path);
    EXPECT_TRUE(file.names().isEmpty());
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{QStringLiteral("a")});

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readBytes(path)));
    const QDomElement store = doc.documentElement().firstChildElement(QStringLiteral("AlgParamValue"));
    ASSERT_EQ(store.childNodes().count(), 1);
    const QDomElement preset = store.firstChildElement();
    EXPECT_EQ(preset.tagName(), QStringLiteral("WJ-a"));
    EXPECT_EQ(preset.childNodes().count(), 30);
    EXPECT_EQ(preset.lastChildElement().tagName(), QStringLiteral("CurvePoint"));
}

TEST_F(PresetFileTest, ReplacingIsOneChangeThatMovesThePresetLast)
{
    PresetFile file(path);
    ParameterValues second = sampleValues();
    second[9] = 42;
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    ASSERT_EQ(file.save(QStringLiteral("b"), sampleValues(), kCurve, false), PresetFile::Status::Ok);

    const QByteArray before = readBytes(path);
    EXPECT_EQ(file.save(QStringLiteral("a"), second, kCurve, false), PresetFile::Status::Exists);
    EXPECT_EQ(readBytes(path), before);

    int writes = 0;
    file.setWriter([&](const QString& p, const QByteArray& bytes) {
        ++writes;
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    });
    ASSERT_EQ(file.save(QStringLiteral("a"), second, kCurve, true), PresetFile::Status::Ok);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(file.names(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], 42);
}

TEST_F(PresetFileTest, AMissingFileListsNothingAndTheFirstSaveMakesItAndItsFolder)
{
    const QString nested = dir.filePath(QStringLiteral("data/HDR Brivane/parameterValues.xml"));
    PresetFile file(nested);
    EXPECT_TRUE(file.names().isEmpty());
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::Unreadable);
    EXPECT_EQ(file.removeAll(), PresetFile::Status::Unreadable);
    ASSERT_EQ(file.save(QStringLiteral("first"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(readBytes(nested).startsWith("<HDR_BrivanePro>\n   <AlgParamValue>\n      <WJ-first>\n"));
}

TEST_F(PresetFileTest, LocationIsTheUsersDataFolderUnlessATestPointsElsewhere)
{
    EXPECT_TRUE(PresetFile::location().endsWith(QStringLiteral("/parameterValues.xml")));
    PresetFile::setLocationForTests(path);
    EXPECT_EQ(PresetFile::location(), path);
    PresetFile::setLocationForTests(QString());
    EXPECT_NE(PresetFile::location(), path);
}

TEST_F(PresetFileTest, NameRule)
{
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Sunset_2", true},
        {"_", true},
        {"0", true},
        {"", false},
        {" ", false},
        {"two words", false},
        {"high-key", false},
        {"caf\xc3\xa9", false},
        {"name\n", false},
    };
    PresetFile file(path);
    const QByteArray before = readBytes(path);
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(PresetFile::isValidName(name), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(file.save(name, sampleValues(), kCurve, false), PresetFile::Status::InvalidName) << c.name;
            EXPECT_EQ(readBytes(path), before) << c.name;
        }
    }
    EXPECT_TRUE(PresetFile::isValidName(QString(51, QLatin1Char('a'))));
    EXPECT_FALSE(PresetFile::isValidName(QString(52, QLatin1Char('a'))));
}

TEST_F(PresetFileTest, NamesDifferingInCaseLiveSideBySide)
{
    PresetFile file(path);
    ParameterValues upper = sampleValues();
    upper[10] = 77;
    ASSERT_EQ(file.save(QStringLiteral("sky"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    ASSERT_EQ(file.save(QStringLiteral("Sky"), upper, kCurve, false), PresetFile::Status::Ok);
    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("Sky"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[10], 77);
    ASSERT_EQ(file.remove(QStringLiteral("sky")), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{QStringLiteral("Sky")});
}

TEST_F(PresetFileTest, HandEditedPresetsAreCheckedOnTheWayIn)
{
    const QString values = QStringLiteral(
        "<EPA_TONEMAPPING>7</EPA_TONEMAPPING><EPA_BRIGHTNESS>999</EPA_BRIGHTNESS><EPA_TEMP>-5</EPA_TEMP>"
        "<EPA_CONTRAST>12ab</EPA_CONTRAST><EPA_LENS_MIDPOINT>-150</EPA_LENS_MIDPOINT>");
    const QString goodCurve = QStringLiteral(
        "<CurvePoint><curvePoint_0_X>0</curvePoint_0_X><curvePoint_0_Y>100</curvePoint_0_Y>"
        "<curvePoint_1_X>100</curvePoint_1_X><curvePoint_1_Y>0</curvePoint_1_Y>"
        "<curvePoint_2_X>100</curvePoint_2_X><curvePoint_2_Y>100</curvePoint_2_Y></CurvePoint>");
    PresetFile file(path);
    PresetFile::Preset p;

    writeBytes(path, presetText(QStringLiteral("WJ-x"), values + goodCurve));
    ASSERT_EQ(file.load(QStringLiteral("x"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[0], 0) << "an unknown mode is no tone mapping";
    EXPECT_EQ(p.values[9], 150);
    EXPECT_EQ(p.values[18], 0);
    EXPECT_EQ(p.values[10], 0) << "digits followed by letters read as 0";
    EXPECT_EQ(p.values[31], -150);
    EXPECT_EQ(p.curve, (QVector<QPoint>{{0, 100}, {100, 0}, {100, 100}}));

    // A tag without the prefix is no preset: not listed, not loaded.
    writeBytes(path, presetText(QStringLiteral("XYZabc"), values + goodCurve));
    EXPECT_TRUE(file.names().isEmpty());
    EXPECT_EQ(file.load(QStringLiteral("abc"), &p), PresetFile::Status::NotFound);

    // Five point elements are two pairs: one control point and the
    // reference, which makes no curve, so the default curve stands.
    writeBytes(path, presetText(QStringLiteral("WJ-x"),
                                values + QStringLiteral("<CurvePoint><curvePoint_0_X>5</curvePoint_0_X>"
                                                        "<curvePoint_0_Y>5</curvePoint_0_Y>"
                                                        "<curvePoint_1_X>9</curvePoint_1_X>"
                                                        "<curvePoint_1_Y>9</curvePoint_1_Y>"
                                                        "<curvePoint_2_X>9</curvePoint_2_X></CurvePoint>")));
    ASSERT_EQ(file.load(QStringLiteral("x"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.pairsRead, 2);
    const QVector<QPoint> defaultCurve{{0, 1}, {1, 0}, {1, 1}};
    EXPECT_EQ(p.curve, defaultCurve);

    // A zero reference size cannot be scaled: the default curve.
    QString zeroRef = goodCurve;
    zeroRef.replace(QStringLiteral("<curvePoint_2_X>100</curvePoint_2_X>"),
                    QStringLiteral("<curvePoint_2_X>0</curvePoint_2_X>"));
    writeBytes(path, presetText(QStringLiteral("WJ-x"), values + zeroRef));
    ASSERT_EQ(file.load(QStringLiteral("x"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.curve, defaultCurve);

    // Unsorted points and points outside the reference are put in order.
    QString unsorted = goodCurve;
    unsorted.replace(QStringLiteral("<curvePoint_0_X>0</curvePoint_0_X><curvePoint_0_Y>100</curvePoint_0_Y>"),
                     QStringLiteral("<curvePoint_0_X>70</curvePoint_0_X><curvePoint_0_Y>900</curvePoint_0_Y>"));
    writeBytes(path, presetText(QStringLiteral("WJ-x"), values + unsorted));
    ASSERT_EQ(file.load(QStringLiteral("x"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.curve, (QVector<QPoint>{{0, 100}, {100, 0}, {100, 100}}));

    // No pair at all: nothing to apply.
    writeBytes(path, presetText(QStringLiteral("WJ-x"), values + QStringLiteral("<CurvePoint/>")));
    EXPECT_EQ(file.load(QStringLiteral("x"), &p), PresetFile::Status::NotFound);
}

TEST_F(PresetFileTest, LinesEndingInCarriageReturnLineFeedRead)
{
    QByteArray text = presetText(QStringLiteral("WJ-crlf"),
                                 QStringLiteral("\r\n<EPA_BRIGHTNESS>-20</EPA_BRIGHTNESS>\r\n<CurvePoint>"
                                                "<curvePoint_0_X>0</curvePoint_0_X><curvePoint_0_Y>10</curvePoint_0_Y>"
                                                "<curvePoint_1_X>10</curvePoint_1_X><curvePoint_1_Y>0</curvePoint_1_Y>"
                                                "<curvePoint_2_X>10</curvePoint_2_X><curvePoint_2_Y>10</curvePoint_2_Y>"
                                                "</CurvePoint>\r\n"));
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + text);
    PresetFile file(path);
    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("crlf"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], -20);
    // The declaration is kept, and the rewritten file ends its lines with LF.
    ASSERT_EQ(file.save(QStringLiteral("next"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const QByteArray written = readBytes(path);
    EXPECT_TRUE(written.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<HDR_BrivanePro>\n"))
        << written.left(80).constData();
    EXPECT_FALSE(written.contains('\r'));
}

TEST_F(PresetFileTest, AFileThatCannotBeTakenStaysByteIdenticalUnderEveryOperation)
{
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    const struct {
        const char* what;
        QByteArray bytes;
        PresetFile::Status status;
    } cases[] = {
        {"cut off", "<HDR_BrivanePro><AlgParamValue><WJ-a><EPA_BRIGHTNESS>1</EPA_BRI", PresetFile::Status::Malformed},
        {"not XML", "\x89PNG\r\n\x1a\n", PresetFile::Status::Malformed},
        {"entities", "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                     "<HDR_BrivanePro><AlgParamValue><WJ-b>&b;</WJ-b></AlgParamValue></HDR_BrivanePro>",
         PresetFile::Status::Malformed},
        {"deep", "<HDR_BrivanePro><AlgParamValue>" + deep, PresetFile::Status::Malformed},
        // 14 MB, which a document writer once indented past what a string
        // can hold: refused after its first 4 MiB.
        {"larger than any presets file",
         "<HDR_BrivanePro><AlgParamValue>" + deepBranch(250, 8000) + "</AlgParamValue></HDR_BrivanePro>",
         PresetFile::Status::Malformed},
        // 4 MiB of 1,036 tags with 674 attributes each, every tag within the
        // token limit: 2 s to read before tags of more than 64 attributes
        // were refused.
        {"tags of 674 attributes filling 4 MiB",
         "<HDR_BrivanePro><AlgParamValue>" + HostileXml::wideTags(1036, 674) + "</AlgParamValue></HDR_BrivanePro>",
         PresetFile::Status::Malformed},
        {"no store", "<HDR_BrivanePro><Other/></HDR_BrivanePro>", PresetFile::Status::NoStore},
        {"other root", "<Presets><AlgParamValue><WJ-a/></AlgParamValue></Presets>", PresetFile::Status::NoStore},
    };
    for (const auto& c : cases) {
        writeBytes(path, c.bytes);
        PresetFile file(path);
        PresetFile::Preset p;
        EXPECT_TRUE(file.names().isEmpty()) << c.what;
        EXPECT_EQ(file.load(QStringLiteral("a"), &p), c.status) << c.what;
        EXPECT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, true), c.status) << c.what;
        EXPECT_EQ(file.remove(QStringLiteral("a")), c.status) << c.what;
        EXPECT_EQ(file.removeAll(), c.status) << c.what;
        EXPECT_EQ(readBytes(path), c.bytes) << c.what;
    }
}

// Files made to hide deep nesting from a reader that looks at bytes: each
// is refused (never parsed) by every operation and left as it was; a few
// levels deep, the ones in UTF-8 without a document type read as a store
// without presets.
TEST_F(PresetFileTest, HostileFilesAreRefusedByEveryOperation)
{
    for (const int depth : {300, 10}) {
        for (const HostileXml::Case& c :
             HostileXml::cases("<HDR_BrivanePro><AlgParamValue>", "</AlgParamValue></HDR_BrivanePro>", depth)) {
            SCOPED_TRACE(c.name + " at " + std::to_string(depth));
            writeBytes(path, c.bytes);
            const PresetFile::Status expected =
                depth == 10 && c.shallowReads ? PresetFile::Status::Ok : PresetFile::Status::Malformed;
            PresetFile file(path);
            QStringList names{QStringLiteral("stale")};
            EXPECT_EQ(file.list(&names), expected);
            EXPECT_TRUE(names.isEmpty());
            PresetFile::Preset p;
            EXPECT_EQ(file.load(QStringLiteral("a"), &p),
                      expected == PresetFile::Status::Ok ? PresetFile::Status::NotFound : expected);
            if (expected == PresetFile::Status::Malformed) {
                EXPECT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, true), expected);
                EXPECT_EQ(file.remove(QStringLiteral("a")), expected);
                EXPECT_EQ(file.removeAll(), expected);
                EXPECT_EQ(readBytes(path), c.bytes);
            }
        }
    }
}

// A file that cannot be read is moved aside whole, never over an earlier
// copy, so that the next save starts afresh.
TEST_F(PresetFileTest, KeepingAFileAside)
{
    PresetFile file(path);
    writeBytes(path, "<HDR_BrivanePro><AlgParamValue>");
    EXPECT_EQ(file.keepAside(), path + ".unreadable");
    writeBytes(path, "second");
    EXPECT_EQ(file.keepAside(), path + ".unreadable-2");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readBytes(path + ".unreadable"), "<HDR_BrivanePro><AlgParamValue>");
    EXPECT_EQ(readBytes(path + ".unreadable-2"), "second");
    EXPECT_TRUE(file.keepAside().isEmpty()) << "nothing to move";
    ASSERT_EQ(file.save(QStringLiteral("fresh"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{QStringLiteral("fresh")});
}

// One matcher everywhere: the exact tag. Replacing takes out every preset
// of the name, so the new values are the ones that load; elements that only
// look like presets once three characters are dropped are no presets, and
// stay in the file as they were.
TEST_F(PresetFileTest, OneMatcherForListingLoadingSavingAndRemoving)
{
    writeBytes(path, ("<HDR_BrivanePro><AlgParamValue>" + handMadePreset("XYZa", 1) + handMadePreset("WJ-a", 2)
                      + handMadePreset("WJ-", 3) + handMadePreset("WJ-b", 4) + handMadePreset("WJ-a", 5)
                      + "</AlgParamValue></HDR_BrivanePro>")
                         .toUtf8());
    PresetFile file(path);
    EXPECT_EQ(file.names(), (QStringList{"a", "b", "a"}));
    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], 2) << "the first of the name loads";

    EXPECT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Exists);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, true), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), (QStringList{"b", "a"}));
    ASSERT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], sampleValues()[9]);

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readBytes(path)));
    QStringList tags;
    for (QDomElement e = doc.documentElement().firstChildElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        tags << e.tagName();
    EXPECT_EQ(tags, (QStringList{"XYZa", "WJ-", "WJ-b", "WJ-a"}));

    ASSERT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{"b"});
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::NotFound);
}

// The curve is read in one pass: points come by their index whatever the
// order of the elements, the first element of a name wins, names that
// pointElement() would not write count for nothing, and a curve longer than
// any the editor makes is not applied, however large.
TEST_F(PresetFileTest, CurvePointsAreReadByIndexInOnePassAndBounded)
{
    auto withCurve = [](const QByteArray& points) {
        return "<HDR_BrivanePro><AlgParamValue><WJ-c><CurvePoint>" + points
            + "</CurvePoint></WJ-c></AlgParamValue></HDR_BrivanePro>";
    };
    auto point = [](const QByteArray& index, char axis, int v) {
        const QByteArray name = "curvePoint_" + index + "_" + axis;
        return "<" + name + ">" + QByteArray::number(v) + "</" + name + ">";
    };
    PresetFile file(path);
    PresetFile::Preset p;

    // The largest curve taken, written backwards: 1024 control points
    // along the diagonal of a 1024 square, then the reference pair.
    QByteArray backwards;
    for (int i = 1024; i >= 0; --i) {
        const int x = i == 1024 ? 1024 : i;
        const int y = i == 1024 ? 1024 : 1023 - i;
        backwards += point(QByteArray::number(i), 'Y', y) + point(QByteArray::number(i), 'X', x);
    }
    writeBytes(path, withCurve(backwards));
    ASSERT_EQ(file.load(QStringLiteral("c"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.pairsRead, 1025);
    ASSERT_EQ(p.curve.size(), 1025);
    EXPECT_EQ(p.curve.at(500), QPoint(500, 523));
    EXPECT_EQ(p.curve.last(), QPoint(1024, 1024));

    // Eight children, four pairs, one of them a name that stands for no
    // point: a repeat of a name (the first stands), an index with a
    // leading zero or an axis in small letters (neither is index 1's x,
    // which stays missing: 0).
    for (const QByteArray& odd : {point("2", 'Y', 5), point("01", 'X', 40), point("1", 'x', 41)}) {
        SCOPED_TRACE(odd.constData());
        writeBytes(path, withCurve(point("0", 'X', 0) + point("0", 'Y', 90) + point("1", 'Y', 20) + point("2", 'X', 50)
                                   + point("2", 'Y', 60) + odd + point("3", 'X', 100) + point("3", 'Y', 100)));
        ASSERT_EQ(file.load(QStringLiteral("c"), &p), PresetFile::Status::Ok);
        EXPECT_EQ(p.pairsRead, 4);
        // (0, 90) and (0, 20) share x: the later one stands; the last
        // control point is moved to the right edge.
        EXPECT_EQ(p.curve, (QVector<QPoint>{{0, 20}, {100, 60}, {100, 100}}));
    }

    // 100,000 children: larger than any presets file, so the file is refused
    // whole, without reading them one by one.
    QByteArray many;
    for (int i = 0; i < 50000; ++i)
        many += point(QByteArray::number(i), 'X', i) + point(QByteArray::number(i), 'Y', i);
    writeBytes(path, withCurve(many));
    EXPECT_EQ(file.load(QStringLiteral("c"), &p), PresetFile::Status::Malformed);
    EXPECT_TRUE(file.names().isEmpty());
}

// What reading found, and why a file that exists is not read on the
// warning channel, the program's log: a missing file says nothing, as the
// first save makes it.
TEST_F(PresetFileTest, ListingSaysWhatReadingTheFileFound)
{
    // The program's file with its root's end tag ending on a multiple of the
    // 1,024 characters the reader is fed at a time, then a tag after it.
    const QByteArray aligned = HostileXml::rootEndOnBoundary(
        readBytes(QStringLiteral(BRIVANE_TEST_DATA_DIR "/presets/one_preset.xml")), QStringLiteral("</HDR_BrivanePro>"),
        1024);
    ASSERT_EQ(aligned.size() % 1024, 0);
    const QByteArray wide = "<w" + HostileXml::attributeList(2000) + "/>";

    const struct {
        const char* what;
        QByteArray bytes; // null: no file
        PresetFile::Status status;
        QString log; // null: nothing
    } cases[] = {
        {"missing", QByteArray(), PresetFile::Status::Ok, QString()},
        {"skeleton", PresetFile::emptyStore(), PresetFile::Status::Ok, QString()},
        {"no store", "<HDR_BrivanePro/>", PresetFile::Status::NoStore, QString()},
        {"cut off", "<HDR_BrivanePro><AlgParamValue>", PresetFile::Status::Malformed,
         QStringLiteral("The presets file %1 is not read: line 1 column 31: ").arg(path)},
        {"a tag of 2,000 attributes after the root", aligned + wide, PresetFile::Status::Malformed,
         QStringLiteral("The presets file %1 is not read: line %2 column ").arg(path).arg(aligned.count('\n') + 1)},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        if (!c.bytes.isNull())
            writeBytes(path, c.bytes);
        QStringList names{QStringLiteral("stale")};
        MessageCapture log;
        EXPECT_EQ(PresetFile(path).list(&names), c.status) << c.what;
        EXPECT_TRUE(names.isEmpty()) << c.what;
        if (c.log.isNull()) {
            EXPECT_TRUE(log.messages().isEmpty()) << c.what << ": " << log.messages().join('\n').toStdString();
        } else {
            ASSERT_EQ(log.messages().size(), 1) << c.what;
            EXPECT_TRUE(log.messages().first().startsWith(c.log)) << log.messages().first().toStdString();
        }
    }
    // The tag is refused for its length, before the parser compares its
    // attributes.
    MessageCapture log;
    EXPECT_TRUE(PresetFile(path).names().isEmpty());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().endsWith(": one tag, text or comment is longer than 4096 characters"))
        << log.messages().first().toStdString();

    // A folder where the file should be cannot be read.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    QStringList names;
    MessageCapture folderLog;
    EXPECT_EQ(PresetFile(path).list(&names), PresetFile::Status::Unreadable);
    EXPECT_EQ(folderLog.messages(), QStringList{QStringLiteral("The presets file %1 is not read: %2")
                                                   .arg(path, QString::fromLocal8Bit(std::strerror(EISDIR)))});
}

// What a hand-edited file holds besides the presets the panel takes stays
// in it, byte for byte, through every save and remove of another preset: a
// save adds the new preset's text before the end of the store and nothing
// else, and removing it gives the hand-edited file back. Each row starts
// from the program's own file with one preset "a" (brightness -150) and
// adds what a user may write by hand, in the file's layout.
struct HandEditedCase {
    const char* name;
    std::function<QByteArray(QByteArray)> edit; // of the program's file
    QStringList names;                          // listed
    int brightnessOfA;                          // as "a" loads
    QStringList unlisted;                       // presets elsewhere that do not load
};

void PrintTo(const HandEditedCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(bytes.contains(from)) << from.constData();
    return bytes.replace(from, to);
}

QByteArray commentsOf5KB()
{
    QByteArray comments;
    for (int i = 0; comments.size() < 5 * 1024; ++i)
        comments += "         <!-- note " + QByteArray::number(i) + ": softer shadows for the harbour at dusk -->\n";
    return comments;
}

const HandEditedCase kHandEditedCases[] = {
    {"comments_of_5_KB_in_a_preset",
     [](QByteArray f) { return replaced(f, "      <WJ-a>\n", "      <WJ-a>\n" + commentsOf5KB()); },
     {"a"},
     -150,
     {}},
    {"comments_before_the_root_and_in_it",
     [](QByteArray f) {
         return replaced(f, "<HDR_BrivanePro>\n",
                         "<!-- presets of the studio -->\n<HDR_BrivanePro>\n   <!-- kept by hand -->\n");
     },
     {"a"},
     -150,
     {}},
    {"an_attribute_on_a_preset",
     [](QByteArray f) { return replaced(f, "<WJ-a>", "<WJ-a by=\"me\">"); },
     {"a"},
     -150,
     {}},
    {"a_preset_in_a_second_store",
     [](QByteArray f) {
         return replaced(f, "   </AlgParamValue>\n",
                         "   </AlgParamValue>\n   <AlgParamValue>\n      <WJ-z>\n"
                         "         <EPA_BRIGHTNESS>5</EPA_BRIGHTNESS>\n      </WJ-z>\n   </AlgParamValue>\n");
     },
     {"a"},
     -150,
     {"z"}},
    {"a_preset_inside_an_unknown_element",
     [](QByteArray f) {
         return replaced(f, "      </WJ-a>\n",
                         "      </WJ-a>\n      <Folder>\n         <WJ-y>\n"
                         "            <EPA_BRIGHTNESS>7</EPA_BRIGHTNESS>\n         </WJ-y>\n      </Folder>\n");
     },
     {"a"},
     -150,
     {"y"}},
    {"a_value_of_12_5",
     [](QByteArray f) {
         return replaced(f, "<EPA_BRIGHTNESS>-150</EPA_BRIGHTNESS>", "<EPA_BRIGHTNESS>12.5</EPA_BRIGHTNESS>");
     },
     {"a"},
     0,
     {}},
    {"a_value_after_a_comment",
     [](QByteArray f) {
         return replaced(f, "<EPA_BRIGHTNESS>-150</EPA_BRIGHTNESS>", "<EPA_BRIGHTNESS><!--c-->11</EPA_BRIGHTNESS>");
     },
     {"a"},
     0,
     {}},
};

class HandEditedFile : public PresetFileTest, public ::testing::WithParamInterface<HandEditedCase> { };

TEST_P(HandEditedFile, KeepsWhatTheUserWroteThroughFiftySavesAndRemovesOfAnotherPreset)
{
    const HandEditedCase& c = GetParam();
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const QByteArray one = readBytes(path);
    ASSERT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    // The text the program writes for preset "c", end of store before it.
    const int storeEnd = one.indexOf("   </AlgParamValue>\n");
    const QByteArray presetC = readBytes(path).mid(storeEnd, readBytes(path).size() - one.size());

    const QByteArray handEdited = c.edit(one);
    writeBytes(path, handEdited);
    EXPECT_EQ(file.names(), c.names);
    PresetFile::Preset p;
    ASSERT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], c.brightnessOfA);
    for (const QString& name : c.unlisted)
        EXPECT_EQ(file.load(name, &p), PresetFile::Status::NotFound) << name.toStdString();

    const QByteArray withC = QByteArray(handEdited).insert(handEdited.indexOf("   </AlgParamValue>\n"), presetC);
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
        ASSERT_EQ(readBytes(path), withC);
        ASSERT_EQ(file.names(), c.names + QStringList{QStringLiteral("c")});
        ASSERT_EQ(file.remove(QStringLiteral("c")), PresetFile::Status::Ok);
        ASSERT_EQ(readBytes(path), handEdited);
    }
    ASSERT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], c.brightnessOfA);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandEditedFile, ::testing::ValuesIn(kHandEditedCases),
                         [](const ::testing::TestParamInfo<HandEditedCase>& info) { return info.param.name; });

// The file that swelled: 500 branches 250 levels deep inside a preset
// (877 KB of <a>, which a document writer indented into 96 MB at one save;
// here of <nested_branch>, 3.9 MB, as many nodes as a file of its size may
// hold). The file's own levels are laid out, so the two outer levels of
// each branch take a line of their own once (33 bytes a branch); the rest
// is written as it was read, and every later save and remove adds and takes
// away exactly the preset.
TEST_F(PresetFileTest, ADeepHandMadeBranchDoesNotSwellTheFile)
{
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const QByteArray one = readBytes(path);
    ASSERT_EQ(file.save(QStringLiteral("b"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const qint64 onePreset = readBytes(path).size() - one.size();

    QByteArray bytes = one;
    bytes.replace("<WJ-a>", "<WJ-a>" + deepBranch(250, 500, "nested_branch"));
    ASSERT_GT(bytes.size(), 3870000);
    writeBytes(path, bytes);
    EXPECT_EQ(file.names(), QStringList{"a"});
    ASSERT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const QByteArray first = readBytes(path);
    EXPECT_LE(first.size(), bytes.size() + onePreset + 33 * 500);
    EXPECT_EQ(file.names(), (QStringList{"a", "c"}));
    ASSERT_EQ(file.remove(QStringLiteral("c")), PresetFile::Status::Ok);
    const QByteArray laidOut = readBytes(path);
    EXPECT_EQ(laidOut.size(), first.size() - onePreset);
    // A few rounds: the rows above take fifty on small files.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
        ASSERT_EQ(readBytes(path), first);
        ASSERT_EQ(file.remove(QStringLiteral("c")), PresetFile::Status::Ok);
        ASSERT_EQ(readBytes(path), laidOut);
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(laidOut));
    int depth = 0;
    for (QDomElement e = doc.documentElement().firstChildElement().firstChildElement().firstChildElement(
             QStringLiteral("nested_branch"));
         !e.isNull(); e = e.firstChildElement())
        ++depth;
    EXPECT_EQ(depth, 250);
}

// A file that laying it out would make far larger than it is (thousands of
// short hand-made elements written on one line, each of which would take a
// line of its own) is left as it is: the save or remove is refused and
// nothing is written. (Tinier elements packed as tightly hold more nodes
// than a file of their size may, and are not read at all.)
TEST_F(PresetFileTest, ASaveThatWouldSwellTheFileIsRefused)
{
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    QByteArray bytes = readBytes(path);
    bytes.replace("   <AlgParamValue>\n",
                  "   <AlgParamValue><Folder>" + QByteArray("<note_0123456/>").repeated(6000) + "</Folder>\n");
    writeBytes(path, bytes);
    EXPECT_EQ(file.names(), QStringList{"a"});
    EXPECT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::TooLarge);
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::TooLarge);
    EXPECT_EQ(file.removeAll(), PresetFile::Status::TooLarge);
    EXPECT_EQ(readBytes(path), bytes);
}

// Remove All takes the presets the list shows; a comment or an element of
// the user's in the store stays.
TEST_F(PresetFileTest, RemovingAllTakesThePresetsAndKeepsTheRest)
{
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    ASSERT_EQ(file.save(QStringLiteral("b"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    QByteArray bytes = readBytes(path);
    bytes.replace("   <AlgParamValue>\n", "   <AlgParamValue>\n      <!-- mine -->\n      <Folder/>\n");
    writeBytes(path, bytes);
    ASSERT_EQ(file.removeAll(), PresetFile::Status::Ok);
    EXPECT_TRUE(file.names().isEmpty());
    EXPECT_EQ(readBytes(path), QByteArray("<HDR_BrivanePro>\n   <AlgParamValue>\n      <!-- mine -->\n"
                                          "      <Folder/>\n   </AlgParamValue>\n</HDR_BrivanePro>\n"));
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::NothingSaved);
}

// A hand-edited file may hold a name more than once. Removing the name
// takes out every preset of it, as replacing does, so that it is no longer
// listed and no older copy loads in its place.
TEST_F(PresetFileTest, RemovingTakesOutEveryPresetOfTheName)
{
    writeBytes(path, ("<HDR_BrivanePro><AlgParamValue>" + handMadePreset("WJ-a", 1) + handMadePreset("WJ-b", 2)
                      + handMadePreset("WJ-a", 3) + "</AlgParamValue></HDR_BrivanePro>")
                         .toUtf8());
    PresetFile file(path);
    ASSERT_EQ(file.names(), (QStringList{"a", "b", "a"}));
    ASSERT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{"b"});
    PresetFile::Preset p;
    EXPECT_EQ(file.load(QStringLiteral("a"), &p), PresetFile::Status::NotFound);
    ASSERT_EQ(file.load(QStringLiteral("b"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], 2);
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::NotFound);
}

// The program's own file with presets "a" to "h", as it writes them.
QByteArray eightPresets(const QString& path)
{
    PresetFile file(path);
    for (const char name : QByteArray("abcdefgh"))
        EXPECT_EQ(file.save(QString(QLatin1Char(name)), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    return readBytes(path);
}

const QStringList kEight{"a", "b", "c", "d", "e", "f", "g", "h"};

// What a save or remove writes is read with the same limits before it
// replaces the file. A hand-edited attribute that the document writer
// escapes into more characters than one piece may hold (each line break or
// tab written as it stands becomes "&#xa;" or "&#x9;", each double quote of
// a value between single quotes "&quot;") would leave a file that no longer
// reads: the save or remove is refused and the file stays byte for byte
// (the save once went through, and the next read found the file unreadable
// and listed nothing).
struct WrittenFileCase {
    const char* name;
    QByteArray preset; // in place of <WJ-a> in the program's file
    bool remove;       // remove "h", else save "i"
};

void PrintTo(const WrittenFileCase& c, std::ostream* os)
{
    *os << c.name;
}

const WrittenFileCase kWrittenFileCases[] = {
    {"line_breaks_in_an_attribute_save", "<WJ-a note=\"" + QByteArray(900, '\n') + "\">", false},
    {"line_breaks_in_an_attribute_remove", "<WJ-a note=\"" + QByteArray(900, '\n') + "\">", true},
    {"tabs_in_an_attribute_save", "<WJ-a note=\"" + QByteArray(900, '\t') + "\">", false},
    {"tabs_in_an_attribute_remove", "<WJ-a note=\"" + QByteArray(900, '\t') + "\">", true},
    {"double_quotes_in_an_attribute_save", "<WJ-a note='" + QByteArray(1000, '"') + "'>", false},
    {"double_quotes_in_an_attribute_remove", "<WJ-a note='" + QByteArray(1000, '"') + "'>", true},
};

class WrittenFile : public PresetFileTest, public ::testing::WithParamInterface<WrittenFileCase> { };

TEST_P(WrittenFile, IsRefusedWhenItWouldNotReadAgain)
{
    const WrittenFileCase& c = GetParam();
    const QByteArray bytes = replaced(eightPresets(path), "<WJ-a>", c.preset);
    writeBytes(path, bytes);
    PresetFile file(path);
    ASSERT_EQ(file.names(), kEight);

    EXPECT_EQ(c.remove ? file.remove(QStringLiteral("h"))
                       : file.save(QStringLiteral("i"), sampleValues(), kCurve, false),
              PresetFile::Status::TooLarge);
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(file.names(), kEight);
}

INSTANTIATE_TEST_SUITE_P(Rows, WrittenFile, ::testing::ValuesIn(kWrittenFileCases),
                         [](const ::testing::TestParamInfo<WrittenFileCase>& info) { return info.param.name; });

// A character above U+FFFF that a hand-edited file gives by reference, in
// hexadecimal or decimal, in a text or an attribute, is still that character
// when the file is read after a save or a remove (it once came back as
// U+F600); so is the same character written out in UTF-8 beside it.
struct FarCharacterCase {
    const char* name;
    QByteArray reference;
    bool inAttribute;
    bool remove; // remove "b", else save "c"
};

void PrintTo(const FarCharacterCase& c, std::ostream* os)
{
    *os << c.name;
}

const FarCharacterCase kFarCharacterCases[] = {
    {"hexadecimal_in_a_text_save", "&#x1F600;", false, false},
    {"hexadecimal_in_a_text_remove", "&#x1F600;", false, true},
    {"decimal_in_a_text_save", "&#128512;", false, false},
    {"decimal_in_a_text_remove", "&#128512;", false, true},
    {"hexadecimal_in_an_attribute_save", "&#x1F600;", true, false},
    {"hexadecimal_in_an_attribute_remove", "&#x1F600;", true, true},
    {"decimal_in_an_attribute_save", "&#128512;", true, false},
    {"decimal_in_an_attribute_remove", "&#128512;", true, true},
};

class FarCharacter : public PresetFileTest, public ::testing::WithParamInterface<FarCharacterCase> { };

TEST_P(FarCharacter, IsKeptThroughASaveAndARemove)
{
    const FarCharacterCase& c = GetParam();
    PresetFile file(path);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    ASSERT_EQ(file.save(QStringLiteral("b"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    const QByteArray both = c.reference + "\xF0\x9F\x98\x80";
    writeBytes(path, replaced(readBytes(path), "<WJ-a>",
                              c.inAttribute ? "<WJ-a note=\"" + both + "\">" : "<WJ-a><Note>" + both + "</Note>"));

    if (c.remove) {
        ASSERT_EQ(file.remove(QStringLiteral("b")), PresetFile::Status::Ok);
    } else {
        ASSERT_EQ(file.save(QStringLiteral("c"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readBytes(path)));
    const QDomElement a = doc.documentElement().firstChildElement("AlgParamValue").firstChildElement("WJ-a");
    EXPECT_EQ(c.inAttribute ? a.attribute("note") : a.firstChildElement("Note").text(),
              QString::fromUcs4(U"\U0001F600\U0001F600"));
}

INSTANTIATE_TEST_SUITE_P(Rows, FarCharacter, ::testing::ValuesIn(kFarCharacterCases),
                         [](const ::testing::TestParamInfo<FarCharacterCase>& info) { return info.param.name; });

// A file as large as the panel takes, filled with tiny elements, cost
// seconds at every read: it holds far more nodes than real presets of its
// size and is refused by every operation, left byte for byte. A file of
// real presets of that size (over two thousand) lists them all and takes
// one more.
TEST_F(PresetFileTest, TinyElementsFillingTheFileAreRefusedWhereRealPresetsOfItsSizeRead)
{
    const int size = 4 * 1024 * 1024;
    const QByteArray one = readBytes(QStringLiteral(BRIVANE_TEST_DATA_DIR "/presets/one_preset.xml"));
    const int start = one.indexOf("      <WJ-");
    const int end = one.indexOf("   </AlgParamValue>");
    const QByteArray tail = one.mid(end);

    QByteArray tiny = one.left(end);
    while (tiny.size() + 10 + tail.size() <= size)
        tiny += "<n a=\"1\"/>";
    tiny += tail;
    writeBytes(path, tiny);
    PresetFile file(path);
    QStringList names;
    EXPECT_EQ(file.list(&names), PresetFile::Status::Malformed);
    PresetFile::Preset p;
    EXPECT_EQ(file.load(QStringLiteral("Evening_1"), &p), PresetFile::Status::Malformed);
    EXPECT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Malformed);
    EXPECT_EQ(file.remove(QStringLiteral("Evening_1")), PresetFile::Status::Malformed);
    EXPECT_EQ(file.removeAll(), PresetFile::Status::Malformed);
    EXPECT_EQ(readBytes(path), tiny);

    // Room for one more preset within the size.
    QByteArray real = one.left(start);
    QStringList expected;
    const QByteArray preset = one.mid(start, end - start);
    while (real.size() + 2 * preset.size() + tail.size() <= size) {
        expected << QStringLiteral("p%1").arg(expected.size());
        real += QByteArray(preset).replace("WJ-Evening_1>", "WJ-" + expected.last().toLatin1() + ">");
    }
    real += tail;
    ASSERT_GT(expected.size(), 2000);
    writeBytes(path, real);
    ASSERT_EQ(file.list(&names), PresetFile::Status::Ok);
    EXPECT_EQ(names, expected);
    ASSERT_EQ(file.save(QStringLiteral("more"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), expected + QStringList{QStringLiteral("more")});
}

TEST_F(PresetFileTest, Removing)
{
    PresetFile file(path);
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::NothingSaved);
    ASSERT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    ASSERT_EQ(file.save(QStringLiteral("b"), sampleValues(), kCurve, false), PresetFile::Status::Ok);
    EXPECT_EQ(file.remove(QStringLiteral("c")), PresetFile::Status::NotFound);

    // A write that fails leaves the file as it was.
    const QByteArray before = readBytes(path);
    file.setWriter([](const QString&, const QByteArray&) { return false; });
    EXPECT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::WriteFailed);
    EXPECT_EQ(file.removeAll(), PresetFile::Status::WriteFailed);
    EXPECT_EQ(file.save(QStringLiteral("a"), sampleValues(), kCurve, true), PresetFile::Status::WriteFailed);
    EXPECT_EQ(file.save(QStringLiteral("new"), sampleValues(), kCurve, false), PresetFile::Status::WriteFailed);
    EXPECT_EQ(readBytes(path), before);
    file.setWriter({});

    ASSERT_EQ(file.remove(QStringLiteral("a")), PresetFile::Status::Ok);
    EXPECT_EQ(file.names(), QStringList{QStringLiteral("b")});
    ASSERT_EQ(file.removeAll(), PresetFile::Status::Ok);
    EXPECT_EQ(readBytes(path), PresetFile::emptyStore());
    EXPECT_TRUE(file.names().isEmpty());
}

} // namespace
