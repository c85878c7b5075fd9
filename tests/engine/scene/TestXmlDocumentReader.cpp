// The guarded reader of the program's XML files: only UTF-8 text without a
// document type, no larger than its limit, without a single tag, text or
// comment longer than its limit and nested no deeper than its limit becomes
// a document; pieces and nesting are measured as the parser sees them,
// whatever the bytes try to hide.

#include "HostileXml.h"
#include "scene/XmlDocumentReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>

using Vesk::XmlDocumentReader;

namespace {

const QByteArray kOpen = "<root>";
const QByteArray kClose = "</root>";

TEST(XmlDocumentReader, HostileFilesNestedThreeHundredLevelsAreRefused)
{
    for (const HostileXml::Case& c : HostileXml::cases(kOpen, kClose, 300)) {
        SCOPED_TRACE(c.name);
        XmlDocumentReader reader;
        QDomDocument document;
        EXPECT_FALSE(reader.read(c.bytes, &document));
        EXPECT_FALSE(reader.errorMessage().isEmpty());
        EXPECT_TRUE(document.documentElement().isNull());
    }
}

// The same constructions a few levels deep: read where only the depth was
// wrong, so the count above is the parser's own, not a guess that refuses
// everything unusual.
TEST(XmlDocumentReader, TheSameFilesNestedAFewLevelsReadWhereOnlyTheDepthWasWrong)
{
    for (const HostileXml::Case& c : HostileXml::cases(kOpen, kClose, 10)) {
        SCOPED_TRACE(c.name);
        XmlDocumentReader reader;
        QDomDocument document;
        EXPECT_EQ(reader.read(c.bytes, &document), c.shallowReads) << reader.errorMessage().toStdString();
        if (c.shallowReads) {
            // The root and ten levels of <a>.
            QDomElement e = document.documentElement();
            int levels = 0;
            for (; !e.isNull(); e = e.firstChildElement())
                ++levels;
            EXPECT_EQ(levels, 11);
        }
    }
}

TEST(XmlDocumentReader, TheLimitCountsEveryElementLevel)
{
    auto nested = [](int levels) { return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels); };
    XmlDocumentReader::Limits limits = XmlDocumentReader::DefaultLimits;
    limits.depth = 4;
    XmlDocumentReader reader(limits);
    QDomDocument document;
    EXPECT_TRUE(reader.read(nested(4), &document));
    EXPECT_FALSE(reader.read(nested(5), &document));
    EXPECT_TRUE(reader.errorMessage().contains("deeper than 4 levels")) << reader.errorMessage().toStdString();
    EXPECT_EQ(reader.errorLine(), 1);
    // Siblings do not add up.
    EXPECT_TRUE(reader.read("<r>" + QByteArray("<a><b/></a>").repeated(1000) + "</r>", &document));
    // Far past any stack, opened and never closed: refused at once.
    EXPECT_FALSE(XmlDocumentReader().read(QByteArray("<a>").repeated(1000000), &document));
}

// A file larger than its limit is refused whole, and so is one in which a
// single tag, run of text or comment is longer than the token limit, while
// many small pieces adding up past it are read. Checked with small limits.
TEST(XmlDocumentReader, FilesAndPiecesLargerThanTheirLimitsAreRefused)
{
    XmlDocumentReader::Limits limits = XmlDocumentReader::DefaultLimits;
    limits.fileBytes = 4096;
    limits.tokenCharacters = 256;
    // A root of `size` bytes filled with small elements.
    auto ofSize = [](int size) {
        const int fill = size - 7;
        return "<r>" + QByteArray("<a/>").repeated(fill / 4) + QByteArray(fill % 4, ' ') + "</r>";
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* refusal; // part of the message; null: read
    } cases[] = {
        {"a file of the limit", ofSize(4096), nullptr},
        {"a file one byte larger", ofSize(4097), "larger than 4096 bytes"},
        {"many small pieces", "<r>" + QByteArray("<a b=\"1\">x</a>").repeated(250) + "</r>", nullptr},
        {"a start tag of 200 characters", "<r><a" + QByteArray(" b=\"").append(QByteArray(190, 'v')) + "\"/></r>",
         nullptr},
        {"a start tag of 300 characters", "<r><a" + QByteArray(" b=\"").append(QByteArray(290, 'v')) + "\"/></r>",
         "longer than 256 characters"},
        {"a start tag of 40 attributes", "<r><a" + HostileXml::attributeList(40) + "/></r>",
         "longer than 256 characters"},
        {"an open tag of 500 attributes", "<r><a" + HostileXml::attributeList(500), "longer than 256 characters"},
        {"text of 300 characters", "<r>" + QByteArray(300, 't') + "</r>", "longer than 256 characters"},
        {"a comment of 300 characters", "<r><!--" + QByteArray(300, 'c') + "--></r>", "longer than 256 characters"},
        {"an end tag of 300 characters", "<r><a></a" + QByteArray(300, ' ') + "></r>", "longer than 256 characters"},
        // Characters beyond 16 bits, at every place a feed could end.
        {"text of four-byte characters", "<r>" + QByteArray("<a>\xF0\x9F\x98\x80\xF0\x9F\x98\x81</a>").repeated(200)
                                                 + "</r>",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocumentReader reader(limits);
        QDomDocument document;
        EXPECT_EQ(reader.read(c.bytes, &document), c.refusal == nullptr) << reader.errorMessage().toStdString();
        if (c.refusal) {
            EXPECT_TRUE(reader.errorMessage().contains(QLatin1String(c.refusal)))
                << reader.errorMessage().toStdString();
            EXPECT_TRUE(document.documentElement().isNull());
        }
    }
}

// The parser compares every attribute of a start tag with every other, so
// the work of a file grows with the square of its tags' width: the files of
// many tags, each within the token limit, that stalled the presets panel and
// an engine's start are refused at their first tag of more than the
// attribute limit, whatever limits of size and tag length they fit; tags of
// the limit read, as many as the file holds.
TEST(XmlDocumentReader, TagsOfMoreAttributesThanTheLimitAreRefused)
{
    // The attribute limit alone: files of many nodes are refused by their
    // budget, tested below.
    const XmlDocumentReader::Limits presets{4 * 1024 * 1024, 4 * 1024, 256, 64, INT_MAX, 0};
    XmlDocumentReader::Limits scenes = XmlDocumentReader::DefaultLimits;
    scenes.nodes = INT_MAX;
    auto in = [](const QByteArray& tags) { return "<r>\n" + tags + "\n</r>\n"; };
    const struct {
        const char* name;
        XmlDocumentReader::Limits limits;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"a presets file of 1,036 tags of 674 attributes", presets, in(HostileXml::wideTags(1036, 674)), true},
        {"a scene of 513 tags of 2,724 attributes", scenes, in(HostileXml::wideTags(513, 2724)), true},
        {"one tag of 65 attributes", scenes, in(HostileXml::wideTags(1, 65)), true},
        {"a tag of 65 after many of 64", scenes, in(HostileXml::wideTags(1000, 64) + HostileXml::wideTags(1, 65)),
         true},
        {"tags of 64 attributes filling 4 MiB", presets, in(HostileXml::wideTags(10800, 64)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), c.limits.fileBytes);
        XmlDocumentReader reader(c.limits);
        QDomDocument document;
        EXPECT_EQ(reader.read(c.bytes, &document), !c.refused) << reader.errorMessage().toStdString();
        if (c.refused) {
            EXPECT_EQ(reader.errorMessage(), "one tag has more than 64 attributes");
            EXPECT_EQ(reader.errorLine(), 2);
            EXPECT_TRUE(document.documentElement().isNull());
        }
    }
}

// From a device, a file past the limit is refused after reading one byte
// more than the limit, never read whole; a failing device is told apart.
TEST(XmlDocumentReader, ADeviceIsReadNoFurtherThanOneBytePastTheLimit)
{
    XmlDocumentReader::Limits limits = XmlDocumentReader::DefaultLimits;
    limits.fileBytes = 4096;
    QByteArray large = "<r>" + QByteArray("<a/>").repeated(1 << 20) + "</r>";
    QBuffer buffer(&large);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    XmlDocumentReader reader(limits);
    QDomDocument document;
    EXPECT_FALSE(reader.read(&buffer, &document));
    EXPECT_FALSE(reader.deviceFailed());
    EXPECT_EQ(buffer.pos(), 4097);

    QByteArray small = "<r><a/></r>";
    QBuffer fits(&small);
    ASSERT_TRUE(fits.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reader.read(&fits, &document)) << reader.errorMessage().toStdString();
    EXPECT_EQ(document.documentElement().firstChildElement().tagName(), "a");

    QBuffer closed(&small);
    EXPECT_FALSE(reader.read(&closed, &document));
    EXPECT_TRUE(reader.deviceFailed());
}

TEST(XmlDocumentReader, EncodingsAndDeclarations)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"no declaration", "<r>caf\xC3\xA9</r>", true},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true},
        {"utf-8 in small letters", "<?xml version='1.0' encoding='utf-8'?><r/>", true},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", true},
        {"Latin-1 declared, ASCII text", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", false},
        {"Latin-1 bytes", "<r>caf\xE9</r>", false},
        {"a cut-off sequence at the end", "<r/>\xE6\x97", false},
        {"an encoded surrogate", "<r>\xED\xA0\x80</r>", false},
        {"a NUL", QByteArray("<r>\0</r>", 8), false},
        {"UTF-32LE byte order mark", QByteArray("\xFF\xFE\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 20), false},
        {"not well-formed", "<r><a></r>", false},
        {"two roots", "<r/><r/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocumentReader reader;
        QDomDocument document;
        EXPECT_EQ(reader.read(c.bytes, &document), c.reads) << reader.errorMessage().toStdString();
        EXPECT_EQ(reader.errorMessage().isEmpty(), c.reads);
    }
}

// A character above U+FFFF given by reference, in hexadecimal or decimal, in
// a text or an attribute, reads as itself (the document's own string parser
// kept 16 bits of it, U+F600), as the same character written out in UTF-8
// beside it does.
TEST(XmlDocumentReader, CharactersAboveTheBasicPlaneReadAsThemselves)
{
    const QByteArray raw = "\xF0\x9F\x98\x80";
    const QString twice = QString::fromUcs4(U"\U0001F600\U0001F600");
    const struct {
        const char* name;
        QByteArray bytes;
        bool inAttribute;
    } cases[] = {
        {"hexadecimal in a text", "<r><v>&#x1F600;" + raw + "</v></r>", false},
        {"decimal in a text", "<r><v>&#128512;" + raw + "</v></r>", false},
        {"hexadecimal in an attribute", "<r><v a=\"&#x1F600;" + raw + "\"/></r>", true},
        {"decimal in an attribute", "<r><v a=\"&#128512;" + raw + "\"/></r>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocumentReader reader;
        QDomDocument document;
        ASSERT_TRUE(reader.read(c.bytes, &document)) << reader.errorMessage().toStdString();
        const QDomElement v = document.documentElement().firstChildElement("v");
        EXPECT_EQ(c.inAttribute ? v.attribute("a") : v.text(), twice);
    }
}

// Only where a reference means a character: in texts and attribute values
// (between either quotes, after a ">" in a value), in small or capital
// hexadecimal digits, with leading zeros; not in a comment, character data
// or a processing instruction, which keep it as written.
TEST(XmlDocumentReader, FarReferencesAreCharactersOnlyWhereReferencesAre)
{
    XmlDocumentReader reader;
    QDomDocument document;
    ASSERT_TRUE(reader.read("<r><!--&#x1F600;--><![CDATA[&#x1F600;]]><?p &#128512;?>"
                            "<v a='&#x1f600;' b=\"x>&#x0001F600;&#xE9;\">&amp;#x1F600;&#128512;</v></r>",
                            &document))
        << reader.errorMessage().toStdString();
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QDomElement r = document.documentElement();
    EXPECT_EQ(r.firstChild().toComment().data(), "&#x1F600;");
    EXPECT_EQ(r.firstChild().nextSibling().toCDATASection().data(), "&#x1F600;");
    EXPECT_EQ(r.firstChild().nextSibling().nextSibling().toProcessingInstruction().data(), "&#128512;");
    const QDomElement v = r.firstChildElement("v");
    EXPECT_EQ(v.attribute("a"), smile);
    EXPECT_EQ(v.attribute("b"), "x>" + smile + QChar(0xE9));
    EXPECT_EQ(v.text(), "&#x1F600;" + smile);
}

// Building and freeing a document costs about the same for each of its
// nodes, and a file of tiny pieces holds several times the nodes of a real
// file of its size: a file is refused, before any document is built, once it
// holds more nodes than its budget (so many, and so many more a KiB),
// wherever they stand. Each row is refused with the count it went past,
// while a real file of the same size, made of what the program writes,
// reads.
struct BudgetCase {
    const char* name;
    bool scene;         // a scene's limits, else a presets file's
    QByteArray piece;   // repeated to fill the file
    int kiB;            // the file's size
    bool afterTheRoot;  // the pieces follow the root element
};

void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray readData(const char* name)
{
    QFile file(QStringLiteral(BRIVANE_TEST_DATA_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `head`, then copies of `item` as long as the file stays within `size`
// bytes with `tail`.
QByteArray repeatedWithin(const QByteArray& head, const QByteArray& item, const QByteArray& tail, int size)
{
    QByteArray bytes = head;
    bytes.reserve(size);
    while (bytes.size() + item.size() + tail.size() <= size)
        bytes += item;
    return bytes + tail;
}

// The program's own presets file with one preset, its preset again and again.
QByteArray realPresets(int size)
{
    const QByteArray one = readData("presets/one_preset.xml");
    const int start = one.indexOf("      <WJ-");
    const int end = one.indexOf("   </AlgParamValue>");
    return repeatedWithin(one.left(start), one.mid(start, end - start), one.mid(end), size);
}

// The program's own project file, its objects again and again.
QByteArray realScene(int size)
{
    const QByteArray one = readData("projects/golden.vesk");
    const int start = one.indexOf("  <Object ");
    const int end = one.indexOf("</VESK_PROJECT>");
    return repeatedWithin(one.left(start), one.mid(start, end - start), one.mid(end), size);
}

// The presets file's limits.
const XmlDocumentReader::Limits kPresetLimits{4 * 1024 * 1024, 4 * 1024, 256, 64, 1024, 72};

const BudgetCase kBudgetCases[] = {
    {"presets_of_tiny_elements_with_an_attribute_filling_4_MiB", false, "<n a=\"1\"/>", 4096, false},
    {"presets_of_tiny_elements", false, "<n/>", 256, false},
    {"presets_of_tags_of_64_attributes", false, HostileXml::wideTags(1, 64), 256, false},
    {"presets_of_elements_of_one_character", false, "<a>1</a>", 256, false},
    {"presets_of_comments", false, "<!---->", 256, false},
    {"presets_of_processing_instructions", false, "<?p?>", 256, false},
    {"presets_of_texts_between_character_data", false, "x<![CDATA[y]]>", 256, false},
    {"presets_of_comments_after_the_root", false, "<!---->", 256, true},
    {"scene_of_tiny_elements_with_an_attribute_filling_8_MiB", true, "<n a=\"1\"/>", 8192, false},
    {"scene_of_tiny_elements", true, "<n/>", 1024, false},
    {"scene_of_processing_instructions_after_the_root", true, "<?p?>", 1024, true},
    // 110 elements a KiB, within the budget but for the levels below 16,
    // which cost twice as much.
    {"scene_of_branches_200_levels_deep", true,
     QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200) + QByteArray(462, ' '), 1024, false},
};

class NodeBudget : public ::testing::TestWithParam<BudgetCase> { };

TEST_P(NodeBudget, FilesOfMoreNodesThanTheirSizeAllowsAreRefusedRealOnesRead)
{
    const BudgetCase& c = GetParam();
    const XmlDocumentReader::Limits limits = c.scene ? XmlDocumentReader::DefaultLimits : kPresetLimits;
    const int size = c.kiB * 1024;
    const QByteArray open = c.scene ? "<VESK_PROJECT version=\"1\">\n" : "<HDR_BrivanePro><AlgParamValue>";
    const QByteArray close = c.scene ? "</VESK_PROJECT>\n" : "</AlgParamValue></HDR_BrivanePro>\n";
    const QByteArray hostile = c.afterTheRoot ? repeatedWithin(open + close, c.piece, QByteArray(), size)
                                              : repeatedWithin(open, c.piece, close, size);
    ASSERT_GT(hostile.size(), size - 1024);

    XmlDocumentReader reader(limits);
    QDomDocument document;
    EXPECT_FALSE(reader.read(hostile, &document));
    const qint64 budget = limits.nodes + qint64(limits.nodesPerKiB) * hostile.size() / 1024;
    EXPECT_EQ(reader.errorMessage().toStdString(),
              QStringLiteral("the file holds more than %1 elements, attributes, texts and comments (an attribute, "
                             "or an element nested deeper than 16 levels, counting as two)")
                  .arg(budget)
                  .toStdString());
    EXPECT_GT(reader.errorLine(), 0);
    EXPECT_TRUE(document.documentElement().isNull());

    const QByteArray real = c.scene ? realScene(hostile.size()) : realPresets(hostile.size());
    ASSERT_GT(real.size(), size - 8 * 1024);
    EXPECT_TRUE(reader.read(real, &document)) << reader.errorMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, NodeBudget, ::testing::ValuesIn(kBudgetCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

// What may follow the root element: comments, processing instructions and
// white space, nothing else, held to the limits of the body. The reader is
// fed a little at a time (1,024 characters for the presets file, 4,096 for a
// scene) and ends the document when the root has closed and what it was fed
// has run out: the program's own files, their root's end tag moved to end
// exactly on such a boundary, followed by a tag of many thousand attributes
// (seconds of the parser's comparisons) or a comment longer than any piece
// of the body, are refused as soon as the piece is too long, on the line of
// the root's end tag, and not by the document parser after it.
struct TailCase {
    const char* name;
    bool scene;          // a scene's limits and file, else a presets file's
    QByteArray tail;     // right after the root's end tag; what is refused
                         // stands on its last line
    const char* refusal; // part of the message; null: read
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

const char kOnlyMisc[] = "only comments, processing instructions and white space may follow the root element";

const TailCase kTailCases[] = {
    {"presets_then_a_tag_of_20000_attributes", false, "<w" + HostileXml::attributeList(20000) + "/>",
     "longer than 4096 characters"},
    {"scene_then_a_tag_of_20000_attributes", true, "<w" + HostileXml::attributeList(20000) + "/>",
     "longer than 16384 characters"},
    {"presets_then_an_open_tag_of_20000_attributes", false, "\n<w" + HostileXml::attributeList(20000),
     "longer than 4096 characters"},
    {"presets_then_a_comment_of_100000_characters", false, "<!--" + QByteArray(100000, 'c') + "-->",
     "longer than 4096 characters"},
    {"scene_then_a_comment_of_100000_characters", true, "<!--" + QByteArray(100000, 'c') + "-->",
     "longer than 16384 characters"},
    {"presets_then_a_tag_of_64_attributes", false, "<w" + HostileXml::attributeList(64) + "/>", kOnlyMisc},
    {"presets_then_a_tag_after_a_comment", false, "<!-- saved -->\n<w/>", kOnlyMisc},
    {"presets_then_a_control_character_in_a_comment", false, "<!--\x01--><!---->", "character"},
    {"scene_then_text", true, "x", kOnlyMisc},
    {"scene_then_character_data", true, "<![CDATA[x]]>", kOnlyMisc},
    {"scene_then_an_end_tag_and_a_tag", true, "</rest><w/>", kOnlyMisc},
    {"presets_then_comments_processing_instructions_and_blanks", false, "\n<!-- saved -->\n<?p x?>\n  \n", nullptr},
    {"scene_then_a_line_feed", true, "\n", nullptr},
};

class WhatFollowsTheRoot : public ::testing::TestWithParam<TailCase> { };

TEST_P(WhatFollowsTheRoot, IsCheckedWithTheLimitsOfTheBody)
{
    const TailCase& c = GetParam();
    const XmlDocumentReader::Limits limits = c.scene ? XmlDocumentReader::DefaultLimits : kPresetLimits;
    const QString endTag = c.scene ? QStringLiteral("</VESK_PROJECT>") : QStringLiteral("</HDR_BrivanePro>");
    const QByteArray head = HostileXml::rootEndOnBoundary(
        readData(c.scene ? "projects/golden.vesk" : "presets/one_preset.xml"), endTag, c.scene ? 4096 : 1024);
    ASSERT_GT(head.size(), 1024);
    const QByteArray bytes = head + c.tail;

    XmlDocumentReader reader(limits);
    QDomDocument document;
    EXPECT_EQ(reader.read(bytes, &document), c.refusal == nullptr) << reader.errorMessage().toStdString();
    if (c.refusal) {
        EXPECT_TRUE(reader.errorMessage().contains(QLatin1String(c.refusal))) << reader.errorMessage().toStdString();
        EXPECT_TRUE(document.documentElement().isNull());
        // On the file's line of the refused piece, the tail's last.
        const int line = head.count('\n') + 1 + c.tail.count('\n');
        EXPECT_EQ(reader.errorLine(), line);
    } else {
        EXPECT_EQ(document.documentElement().tagName(), endTag.mid(2, endTag.size() - 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WhatFollowsTheRoot, ::testing::ValuesIn(kTailCases),
                         [](const ::testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// A refusal after the root is placed in the file: the column counts from the
// start of the file's line, not of what follows the root, and a comment left
// open is refused at the file's end, as the same file read in one piece
// places it.
TEST(XmlDocumentReader, ARefusalAfterTheRootIsPlacedInTheFile)
{
    const QByteArray head = HostileXml::rootEndOnBoundary("<HDR_BrivanePro><AlgParamValue/>\n</HDR_BrivanePro>",
                                                          QStringLiteral("</HDR_BrivanePro>"), 1024);
    const int lineLength = head.size() - (head.lastIndexOf('\n') + 1);
    const QByteArray tag = "<w" + HostileXml::attributeList(3) + "/>";
    XmlDocumentReader reader(kPresetLimits);
    QDomDocument document;
    ASSERT_FALSE(reader.read(head + tag, &document));
    EXPECT_EQ(reader.errorMessage(), kOnlyMisc);
    EXPECT_EQ(reader.errorLine(), 2);
    EXPECT_EQ(reader.errorColumn(), lineLength + tag.size());

    const QByteArray open = "<!-- left open";
    ASSERT_FALSE(reader.read(head + open, &document));
    EXPECT_EQ(reader.errorLine(), 2);
    EXPECT_EQ(reader.errorColumn(), lineLength + open.size());
    QXmlStreamReader whole(head + open);
    while (!whole.atEnd())
        whole.readNext();
    EXPECT_EQ(reader.errorMessage(), whole.errorString());
    EXPECT_EQ(reader.errorColumn(), whole.columnNumber());
}

// The document parser is given each reference above U+FFFF as its
// character, so its columns after one are those of a shorter text: an error
// only it finds (a name holding a character above U+FFFF, which the
// streaming reader takes) is placed at the file's column, the one the same
// file gives with references of the basic plane written as long.
TEST(XmlDocumentReader, ErrorsAfterFarReferencesArePlacedInTheFileAsWritten)
{
    const QString refs = QStringLiteral("&#x1F600;&#128512;").repeated(10);
    const QString near = QStringLiteral("&#x000E9;&#000233;").repeated(10);
    const QString bad = QStringLiteral("<w b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("='1'/>");
    const struct {
        const char* name;
        QString text; // "%1": the references
    } cases[] = {
        {"in a text before it", "<r><v>%1</v>" + bad + "</r>"},
        {"in attributes before it", "<r><v a=\"%1\" b='x>%1'/>" + bad + "</r>"},
        {"on the line before it and before it", "<r><v>%1</v>\n<v>%1</v>" + bad + "</r>"},
        {"on lines ended by carriage returns", "<r><v>%1</v>\r<v>%1\r\n</v><v>%1</v>" + bad + "</r>"},
        {"after it on its line", "<r>" + bad + "<v>%1</v></r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.text.arg(refs);
        XmlDocumentReader reader;
        QDomDocument document;
        ASSERT_FALSE(reader.read(text.toUtf8(), &document));
        XmlDocumentReader written;
        ASSERT_FALSE(written.read(c.text.arg(near).toUtf8(), &document));
        EXPECT_EQ(reader.errorMessage(), written.errorMessage());
        EXPECT_EQ(reader.errorLine(), written.errorLine());
        EXPECT_EQ(reader.errorColumn(), written.errorColumn());
        // Up to the character in the name, counted from its line's start.
        const int at = text.indexOf(bad) + 4;
        const int lineStart = std::max(text.lastIndexOf('\n', at), text.lastIndexOf('\r', at)) + 1;
        EXPECT_EQ(reader.errorColumn(), at + 1 - lineStart);
    }
}

// A character above U+FFFF written as itself is two UTF-16 units to both
// parsers and one character to the editor the file is opened in: an error
// after such characters on its line is placed at the editor's column, the
// one the same file gives with characters of the basic plane in their place,
// whichever of the two parsers finds it, wherever the reader's feed of the
// text or a device's reads of the bytes break, and beside references above
// U+FFFF, which count as long as they are written.
struct LiteralFarCase {
    const char* name;
    QString text;       // "%1": three characters above U+FFFF; "%2" and "%3": references
    int feed = 0;        // the reader's token limit (its feed is a quarter of it); 0: the default
    bool device = false; // read from a device in its 64 KiB reads
};

void PrintTo(const LiteralFarCase& c, std::ostream* out)
{
    *out << c.name;
}

class LiteralFarCharacters : public ::testing::TestWithParam<LiteralFarCase> { };

// The text of the case with its characters and references above U+FFFF, or
// with characters and references of the basic plane of the same lengths.
QString literalFarText(const LiteralFarCase& c, bool far)
{
    QString text = c.text;
    text.replace("%1", far ? QString::fromUcs4(U"\U0001F600\U0001F389\U0001D11E") : QString::fromUcs4(U"\u00E9\u4E2D\u00FC"));
    text.replace("%2", far ? "&#x1F600;" : "&#x000E9;");
    return text.replace("%3", far ? "&#128512;" : "&#000233;");
}

TEST_P(LiteralFarCharacters, CountOnceInTheColumnsOfErrorsAfterThem)
{
    const LiteralFarCase& c = GetParam();
    XmlDocumentReader::Limits limits = XmlDocumentReader::DefaultLimits;
    if (c.feed)
        limits.tokenCharacters = c.feed;
    auto read = [&](const QString& text, XmlDocumentReader& reader) {
        QDomDocument document;
        const QByteArray bytes = text.toUtf8();
        if (!c.device)
            return reader.read(bytes, &document);
        QBuffer buffer;
        buffer.setData(bytes);
        EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
        return reader.read(&buffer, &document);
    };
    const QString text = literalFarText(c, true);
    XmlDocumentReader reader(limits);
    ASSERT_FALSE(read(text, reader));
    XmlDocumentReader editor(limits);
    ASSERT_FALSE(read(literalFarText(c, false), editor));
    EXPECT_EQ(reader.errorMessage(), editor.errorMessage());
    EXPECT_EQ(reader.errorLine(), editor.errorLine());
    EXPECT_EQ(reader.errorColumn(), editor.errorColumn()) << reader.errorMessage().toStdString();
    // An error in the name of <w b😀='1'/> is placed at the 😀, counted in
    // characters from its line's start.
    const int at = text.indexOf(QStringLiteral("<w b")) + 4;
    if (at >= 4 && text.at(at).isHighSurrogate()) {
        const int lineStart = std::max(text.lastIndexOf('\n', at), text.lastIndexOf('\r', at)) + 1;
        EXPECT_EQ(reader.errorColumn(), text.mid(lineStart, at - lineStart).toUcs4().size() + 1);
    }
}

// A name holding a character above U+FFFF: only the document parser refuses
// it (the streaming reader takes it).
const QString kFarName = QStringLiteral("<w b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("='1'/>");
// Text up to `units` UTF-16 units into the line, an element of x's.
QString filler(int units)
{
    return "<v>" + QString(units - 7, 'x') + "</v>";
}

const LiteralFarCase kLiteralFarCases[] = {
    {"document_in_a_text_before_it", "<r><v>%1</v>" + kFarName + "</r>"},
    {"document_in_an_attribute_before_it", "<r><v a=\"%1\" b='x>%1'/>" + kFarName + "</r>"},
    {"document_in_a_comment_before_it", "<r><!--%1--><![CDATA[%1]]><?p %1?>" + kFarName + "</r>"},
    {"document_several_runs", "<r><v>%1</v><v>%1%1</v><v a='%1'/>" + kFarName + "</r>"},
    {"document_mixed_with_references", "<r><v>%1%2%1%3</v><v a='%3%1%2'/>" + kFarName + "</r>"},
    {"document_on_the_line_before_too", "<r><v>%1</v>\n<v>%1</v>\r\n<v>%1</v>\r<v>%2%1</v>" + kFarName + "</r>"},
    {"stream_a_tag_that_does_not_match", "<r><v>%1</v><v a='%1'>%1</x></r>"},
    {"stream_mixed_with_references", "<r>\n<v>%2%1%3</v><v>%1</x></r>"},
    {"stream_too_many_attributes", "<r><v>%1</v><w" + QString::fromLatin1(HostileXml::attributeList(65)) + "/></r>"},
    {"stream_after_the_root", "<r><v>%1</v></r><!--%1--><w/>"},
    // The reader is fed 4,096 characters at a time by default and 1,024 with
    // a token limit of 4,096: the pair's high half is the last of a feed.
    {"stream_a_pair_across_the_feed_of_4096", "<r>" + filler(4096 - 3 - 1) + "%1</x></r>"},
    {"stream_a_pair_across_the_feed_of_1024", "<r>" + filler(1024 - 3 - 1) + "%1</x></r>", 4096},
    {"document_a_pair_across_the_feed_of_4096", "<r>" + filler(4096 - 3 - 1) + "%1" + kFarName + "</r>"},
    // Four bytes of UTF-8 split by the 64 KiB reads of a device.
    {"document_a_sequence_across_a_device_read",
     "<r>" + filler(1000).repeated(65) + filler(65536 - 2 - 3 - 65000) + "%1" + kFarName + "</r>", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, LiteralFarCharacters, ::testing::ValuesIn(kLiteralFarCases),
                         [](const ::testing::TestParamInfo<LiteralFarCase>& info) { return info.param.name; });

// What the program's readers rely on from the document: white space between
// elements is dropped, text and attributes are decoded, and a declaration is
// kept so that a file written back keeps it.
TEST(XmlDocumentReader, TheDocumentIsTheParsersUsualOne)
{
    XmlDocumentReader reader;
    QDomDocument document;
    ASSERT_TRUE(reader.read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r a=\"&amp;&quot;\">\r\n  <b>x &lt; y</b>\n</r>\n",
                            &document));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.attribute("a"), "&\"");
    EXPECT_EQ(root.childNodes().count(), 1);
    EXPECT_EQ(root.firstChildElement("b").text(), "x < y");
    EXPECT_TRUE(document.firstChild().isProcessingInstruction());
    EXPECT_TRUE(document.toString(3).startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<r"));

    // A line and column for a file that is not well-formed.
    EXPECT_FALSE(reader.read("<r>\n<a>\n</r>", &document));
    EXPECT_EQ(reader.errorLine(), 3);
    EXPECT_GT(reader.errorColumn(), 0);
}

} // namespace
