// The guarded reader of the program's XML files: only UTF-8 text without a
// document type, nested no deeper than its limit, becomes a document; the
// nesting is counted as the parser sees it, whatever the bytes try to hide.

#include "HostileXml.h"
#include "scene/XmlDocumentReader.h"

#include <gtest/gtest.h>

#include <QDomDocument>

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
    XmlDocumentReader reader(4);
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
