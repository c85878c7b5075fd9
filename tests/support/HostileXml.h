#pragma once

// Hand-made XML files that nest their elements deeply while hiding it from a
// reader that looks at bytes instead of parsing: declarations that end late
// or name another encoding, wide encodings without a byte order mark,
// markup characters hidden in multi-byte text, end tags inside comments,
// character data and processing instructions, and a document type; one
// element with 100,000 attributes (about 1 MB), which a streaming parser
// compares pairwise when its start tag ends; and 200 tags of 674 attributes
// each, every one short enough for the token limits, which together cost
// the same comparisons a thousand times over. Each case is built around a
// file's own outer elements at a chosen depth; the readers of the program's
// XML files must refuse every one at 300 levels.
// `shallowReads` says whether the same construction nested only a few
// levels is a file the readers take (false where the encoding, the
// document type or the attributes alone are reason to refuse).
// wideTags() makes the wide tags of any count and width, for files as large
// as a reader takes; attributeList() the attributes of one tag wider still.
// rootEndOnBoundary() lays a file out so that its root's end tag ends where
// a reader fed a fixed number of characters at a time runs out of text.

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <string>
#include <vector>

namespace HostileXml {

struct Case {
    std::string name;
    QByteArray bytes;
    bool shallowReads;
};

// `open` and `close`: the file's outer elements around the nesting.
// `count` empty elements <w .../>, each with `attributes` attributes of
// two-character names and empty values: six characters an attribute, so that
// 674 of them stay within a tag of 4,096 characters and 2,724 within 16,384.
inline QByteArray wideTags(int count, int attributes)
{
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char second[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tag = "<w";
    for (int i = 0; i < attributes; ++i) {
        tag += ' ';
        tag += first[(i / 62) % 52];
        tag += second[i % 62];
        tag += "=\"\"";
    }
    tag += "/>";
    return tag.repeated(count);
}

// `count` attributes of distinct names and empty values, each with a blank
// before it (a0="" a1="" ...).
inline QByteArray attributeList(int count)
{
    QByteArray a;
    for (int i = 0; i < count; ++i)
        a += " a" + QByteArray::number(i) + "=\"\"";
    return a;
}

// `file` cut after its last `endTag`, with blanks added before that tag so
// that it ends on a multiple of `boundary` characters.
inline QByteArray rootEndOnBoundary(const QByteArray& file, const QString& endTag, int boundary)
{
    QString text = QString::fromUtf8(file);
    text.truncate(text.lastIndexOf(endTag) + endTag.size());
    text.insert(text.size() - endTag.size(), QString((boundary - text.size() % boundary) % boundary, QLatin1Char(' ')));
    return text.toUtf8();
}

inline std::vector<Case> cases(const QByteArray& open, const QByteArray& close, int depth)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    auto declaring = [](const QByteArray& encoding) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
    };
    // `depth` levels of `start` (an element's start tag and whatever
    // follows it), then as many end tags.
    auto nest = [depth](const QByteArray& start, const QByteArray& end = "</a>") {
        return start.repeated(depth) + end.repeated(depth);
    };
    auto file = [&](const QByteArray& head, const QByteArray& body) { return head + open + body + close + "\n"; };
    auto wide = [&](const char* codec, const QByteArray& bom) {
        QTextCodec* c = QTextCodec::codecForName(codec);
        return bom + (c ? c->fromUnicode(QString::fromLatin1(file(declaring("UTF-16"), nest("<a>")))) : QByteArray());
    };
    const QByteArray blanks(300, ' ');
    const QByteArray attributes = attributeList(100000);

    return {
        {"declaration_ending_past_256_bytes",
         file("<?xml version=\"1.0\"" + blanks + "encoding=\"UTF-8\"?>\n", nest("<a>")), true},
        {"iso_2022_jp_declared_past_256_bytes",
         file("<?xml version=\"1.0\"" + blanks + "encoding=\"ISO-2022-JP\"?>\n", nest("<a>")), false},
        // Kanji between the escapes to JIS X 0208 and back to ASCII.
        {"iso_2022_jp", file(declaring("ISO-2022-JP"), nest("<a t=\"\x1B$B$3$s\x1B(B\">")), false},
        // The second byte of this character is a backslash in ASCII.
        {"shift_jis", file(declaring("Shift_JIS"), nest("<a t=\"\x83\x5C\">")), false},
        {"utf16le_without_bom", wide("UTF-16LE", QByteArray()), false},
        {"utf16be_without_bom", wide("UTF-16BE", QByteArray()), false},
        {"utf16le_with_bom", wide("UTF-16LE", QByteArray("\xFF\xFE", 2)), false},
        // Overlong two-byte forms of '"' and '>': a lenient decoder ends the
        // attribute and the tag there.
        {"quote_hidden_in_multibyte_text", file(declaration, nest("<a t=\"x\xC0\xA2 u=\"y\">")), false},
        {"gt_hidden_in_multibyte_text", file(declaration, nest("<a t=\"x\xC0\xBE\">")), false},
        {"multibyte_text", file(declaration, nest("<a t=\"\xE6\x97\xA5\xE6\x9C\xAC\">\xE8\xAA\x9E")), true},
        {"end_tags_in_comments", file(declaration, nest("<a><!--</a>-->")), true},
        {"end_tags_in_character_data", file(declaration, nest("<a><![CDATA[</a>]]>")), true},
        {"end_tags_in_processing_instructions", file(declaration, nest("<a><?p </a>?>")), true},
        {"empty_tag_look_in_attributes", file(declaration, nest("<a x=\"/>\">")), true},
        {"comment_opened_in_attributes", file(declaration, nest("<a x=\"&lt;!--\" y='-->'>")), true},
        {"document_type",
         file("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"<b><b></b></b>\">]>\n", "&e;" + nest("<a>")),
         false},
        {"one_element_with_100000_attributes", file(declaration, "<a" + attributes + ">" + nest("<a>") + "</a>"),
         false},
        {"200_tags_of_674_attributes", file(declaration, wideTags(200, 674) + nest("<a>")), false},
    };
}

} // namespace HostileXml
