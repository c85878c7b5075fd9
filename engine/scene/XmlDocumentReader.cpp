#include "scene/XmlDocumentReader.h"

#include <QDomDocument>
#include <QIODevice>
#include <QTextCodec>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>

namespace Vesk {

namespace {

// The bytes as UTF-8 text; false when they are not UTF-8 (a sequence that
// is invalid, overlong or cut off) or hold a NUL, which no XML file may and
// which is how UTF-16 and UTF-32 without a byte order mark show.
bool decodeUtf8(const QByteArray& bytes, QString* text)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const int skip = bytes.startsWith(bom) ? bom.size() : 0;
    QTextCodec* utf8 = QTextCodec::codecForMib(106);
    if (!utf8)
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = utf8->toUnicode(bytes.constData() + skip, bytes.size() - skip, &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && !text->contains(QChar(0));
}

// Deeper than the program's own files ever nest (five levels), and than the
// few more a hand-edited file may add.
constexpr int kShallowLevels = 16;

// What an element at `depth` (the root is 1) costs against the budget: one,
// or two below the shallow levels, and two for each of its attributes. An
// attribute costs the document about three times what an element without
// attributes does, and an element deep in a branch of 200 levels about twice
// what one near the root does.
int elementNodes(int attributes, int depth)
{
    return (depth > kShallowLevels ? 2 : 1) + 2 * attributes;
}

int digitValue(QChar c, int base)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (base == 16 && u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (base == 16 && u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The character of the reference that starts at `at` ("&#" and decimal
// digits, or "&#x" and hexadecimal ones, then ";") when it lies above
// U+FFFF, `length` then being the reference's length; 0 otherwise.
uint farReference(const QString& text, int at, int* length)
{
    int i = at + 2;
    int base = 10;
    if (i < text.size() && text.at(i) == QLatin1Char('x')) {
        base = 16;
        ++i;
    }
    const int digits = i;
    uint value = 0;
    for (int d = 0; i < text.size() && (d = digitValue(text.at(i), base)) >= 0; ++i) {
        value = value * base + d;
        if (value > 0x10FFFF)
            return 0;
    }
    if (i == digits || i >= text.size() || text.at(i) != QLatin1Char(';') || value <= 0xFFFF)
        return 0;
    *length = i + 1 - at;
    return value;
}

// The text with each character reference above U+FFFF in a text or an
// attribute value written as the character itself: the document's own
// parser keeps only 16 bits of such a reference (&#x1F600; would read as
// U+F600), but takes the character whole. Comments, character data,
// processing instructions and end tags are copied as they stand, and a text
// without such references (the program writes none; its project files hold
// "&#10;" and the like) is returned as it is. The text has been checked as
// well-formed, so no reference stands in what may follow the root element.
// Each reference written as its character is noted in `far`, in text order.
struct FarReference {
    int at;    // where its character begins in the text given to the parser
    int saved; // how many characters shorter it came out than it was written
};

QString expandFarReferences(const QString& text, QVector<FarReference>* far)
{
    bool any = false;
    int length = 0;
    for (int at = text.indexOf(QLatin1String("&#")); at >= 0 && !any; at = text.indexOf(QLatin1String("&#"), at + 2))
        any = farReference(text, at, &length) != 0;
    if (!any)
        return text;
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    int i = 0;
    // Copies up to and including the next `end`, or the rest.
    auto copyThrough = [&](QLatin1String end) {
        const int found = text.indexOf(end, i);
        const int next = found < 0 ? n : found + end.size();
        out += text.midRef(i, next - i);
        i = next;
    };
    // Copies one character, or writes the character of a reference that
    // starts there.
    auto copyOne = [&]() {
        int length = 0;
        const uint c = text.at(i) == QLatin1Char('&') && text.midRef(i, 2) == QLatin1String("&#")
            ? farReference(text, i, &length)
            : 0;
        if (c) {
            far->append({out.size(), length - 2});
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
            i += length;
        } else {
            out += text.at(i++);
        }
    };
    while (i < n) {
        if (text.at(i) != QLatin1Char('<')) {
            copyOne();
        } else if (text.midRef(i, 4) == QLatin1String("<!--")) {
            copyThrough(QLatin1String("-->"));
        } else if (text.midRef(i, 9) == QLatin1String("<![CDATA[")) {
            copyThrough(QLatin1String("]]>"));
        } else if (text.midRef(i, 2) == QLatin1String("<?")) {
            copyThrough(QLatin1String("?>"));
        } else if (text.midRef(i, 2) == QLatin1String("</") || text.midRef(i, 2) == QLatin1String("<!")) {
            copyThrough(QLatin1String(">"));
        } else {
            // A start tag: references only inside its quoted values, which
            // may hold a ">".
            out += text.at(i++);
            QChar quote;
            while (i < n) {
                const QChar c = text.at(i);
                if (quote.isNull()) {
                    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                        quote = c;
                    out += c;
                    ++i;
                    if (c == QLatin1Char('>'))
                        break;
                } else if (c == quote) {
                    quote = QChar();
                    out += c;
                    ++i;
                } else {
                    copyOne();
                }
            }
        }
    }
    return out;
}

// Where the line after the line break at or after `from` begins: a line feed,
// a carriage return or the two together end a line, as the document parser
// counts them; -1 when no line break follows.
int nextLineStart(const QString& text, int from)
{
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            return i + 1;
        if (c == QLatin1Char('\r'))
            return i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n') ? i + 2 : i + 1;
    }
    return -1;
}

// The file's column, in characters as an editor counts them, of the place
// that a parser gives as `line` and `column` in `text`, the text it read.
// The parsers count UTF-16 units: a character above U+FFFF written as itself
// is two of them and one character of the file, and a reference above
// U+FFFF that the document parser was given as its character (`far`, empty
// for the text as written) is two of them and as long as it is written. A
// parser's column counts what it has read of the line, so such a character
// counts once it has been read whole; one half read counts one.
qint64 fileColumn(const QString& text, const QVector<FarReference>& far, qint64 line, qint64 column)
{
    if (line < 1 || column < 1)
        return column;
    int start = 0;
    for (qint64 l = 1; l < line && start >= 0; ++l)
        start = nextLineStart(text, start);
    if (start < 0)
        return column;
    const qint64 end = start + column;
    const int stop = int(std::min<qint64>(end, text.size()));
    auto next = std::lower_bound(far.begin(), far.end(), start,
                                 [](const FarReference& f, int at) { return f.at < at; });
    qint64 mapped = 0;
    for (int i = start; i < stop;) {
        if (i + 1 < stop && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            while (next != far.end() && next->at < i)
                ++next;
            const bool reference = next != far.end() && next->at == i;
            mapped += reference ? next->saved + 2 : 1;
            i += 2;
        } else {
            ++mapped;
            ++i;
        }
    }
    return mapped + (end - stop);
}

int clampToInt(qint64 v)
{
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

QString sizeText(qint64 bytes)
{
    return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                      : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

XmlDocumentReader::XmlDocumentReader(const Limits& limits) : m_limits(limits) {}

bool XmlDocumentReader::fail(const QString& message, qint64 line, qint64 column)
{
    m_message = message;
    m_line = clampToInt(line);
    m_column = clampToInt(column);
    return false;
}

bool XmlDocumentReader::read(QIODevice* device, QDomDocument* document)
{
    m_deviceFailed = false;
    QByteArray bytes;
    // One byte past the limit is enough to know the file is too large.
    const qint64 wanted = m_limits.fileBytes + 1;
    if (!device->isSequential())
        bytes.reserve(static_cast<int>(std::min(device->size() - device->pos(), wanted)));
    char buffer[64 * 1024];
    while (bytes.size() < wanted) {
        const qint64 n = device->read(buffer, std::min<qint64>(sizeof buffer, wanted - bytes.size()));
        if (n < 0) {
            m_deviceFailed = true;
            return fail(QStringLiteral("the file could not be read: %1").arg(device->errorString()), 0, 0);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<int>(n));
    }
    return read(bytes, document);
}

bool XmlDocumentReader::read(const QByteArray& bytes, QDomDocument* document)
{
    m_message.clear();
    m_line = m_column = 0;
    m_deviceFailed = false;
    if (bytes.size() > m_limits.fileBytes)
        return fail(QStringLiteral("the file is larger than %1").arg(sizeText(m_limits.fileBytes)), 0, 0);
    QString text;
    if (!decodeUtf8(bytes, &text))
        return fail(QStringLiteral("the file is not UTF-8 text"), 0, 0);
    const qint64 nodeBudget = m_limits.nodes + qint64(m_limits.nodesPerKiB) * bytes.size() / 1024;
    if (!checkTokens(text, nodeBudget))
        return false;

    QVector<FarReference> far;
    const QString expanded = expandFarReferences(text, &far);
    QString message;
    int line = 0;
    int column = 0;
    if (!document->setContent(expanded, false, &message, &line, &column))
        return fail(message, line, fileColumn(expanded, far, line, column));
    return true;
}

namespace {

// Whether a token read inside the element put around what follows the root
// element is one that XML allows after the root: a comment, a processing
// instruction or white space; besides them only that element's own start
// tag, and its end tag at the very end.
bool allowedAfterTheRoot(const QXmlStreamReader& tokens, int depth, bool atEnd)
{
    switch (tokens.tokenType()) {
    case QXmlStreamReader::StartElement:
        return depth == 0;
    case QXmlStreamReader::EndElement:
        return atEnd;
    case QXmlStreamReader::Characters:
        return tokens.isWhitespace() && !tokens.isCDATA();
    case QXmlStreamReader::EntityReference:
        return false;
    default:
        return true;
    }
}

// The pieces, the nesting and the nodes of a text, measured on the tokens of
// a streaming reader fed a little at a time (see the header). Fed so, the
// reader ends the document as soon as the root element has closed and what
// it was given has run out, and reads nothing more; what follows is then
// read by a second reader, inside an element put around it, with the same
// limits, and refused at its first token that XML does not allow after the
// root: a tag after the root, however wide, costs no more than one in the
// body, and a comment there is held to the same length.
class TokenCheck {
public:
    TokenCheck(const XmlDocumentReader::Limits& limits, qint64 nodeBudget) : m_limits(limits), m_budget(nodeBudget)
    {
    }

    // Whether the text passes; otherwise `message`, `line` and `column` say
    // why and where in the text.
    bool run(const QString& text);

    QString message;
    qint64 line = 0;
    qint64 column = 0;

private:
    // Reads `source` to its end, or to where the reader ends the document
    // early (`m_stop`, when not `afterRoot`).
    bool read(const QString& source, bool afterRoot);
    // Refuses with the reader's place as a place in the text.
    bool refuse(const QXmlStreamReader& tokens, const QString& why);
    qint64 textLine(const QXmlStreamReader& tokens) const { return m_firstLine + tokens.lineNumber() - 1; }
    // A reader that has read into the end tag put after the text (a comment
    // left open) is placed at the text's end.
    qint64 textColumn(const QXmlStreamReader& tokens) const
    {
        return tokens.columnNumber() + (tokens.lineNumber() == 1 ? m_firstColumn : 0)
            - std::max<qint64>(0, tokens.characterOffset() - m_sourceEnd);
    }

    const XmlDocumentReader::Limits& m_limits;
    const qint64 m_budget;
    qint64 m_nodes = 0;
    // Where the source's first line stands in the text: its line, and what
    // to add to a column on it.
    qint64 m_firstLine = 1;
    qint64 m_firstColumn = 0;
    // Where the text ends in the source.
    qint64 m_sourceEnd = LLONG_MAX;
    // Where the reader ended the document, as an offset in its source and a
    // place in the text.
    qint64 m_stop = 0;
    qint64 m_stopLine = 0;
    qint64 m_stopColumn = 0;
};

bool TokenCheck::refuse(const QXmlStreamReader& tokens, const QString& why)
{
    message = why;
    line = textLine(tokens);
    column = textColumn(tokens);
    return false;
}

bool TokenCheck::run(const QString& text)
{
    if (!read(text, false))
        return false;
    if (m_stop >= text.size())
        return true;
    static const QString open = QStringLiteral("<rest>");
    m_firstLine = m_stopLine;
    m_firstColumn = m_stopColumn - open.size();
    m_sourceEnd = open.size() + text.size() - m_stop;
    return read(open + text.midRef(static_cast<int>(m_stop)) + QStringLiteral("</rest>"), true);
}

bool TokenCheck::read(const QString& source, bool afterRoot)
{
    // Small enough that a piece running past the limit is caught soon after,
    // large enough that feeding costs little beside the parsing.
    const int chunk = std::clamp(m_limits.tokenCharacters / 4, 64, 4096);

    // The reader is given text, not bytes, so nothing in the file can make
    // it decode in another way than checked before.
    QXmlStreamReader tokens;
    tokens.setNamespaceProcessing(false);
    int fed = 0;
    qint64 pieceStart = 0; // where the token being read begins
    int depth = 0;
    // A run of text may come in several tokens (fed a little at a time, or
    // beside character data); the document makes one node of it.
    bool inText = false;
    auto tooLong = [&]() {
        return refuse(tokens, QStringLiteral("one tag, text or comment is longer than %1 characters")
                                  .arg(m_limits.tokenCharacters));
    };
    auto addNodes = [&](qint64 n) {
        m_nodes += n;
        return m_nodes <= m_budget
            || refuse(tokens,
                      QStringLiteral("the file holds more than %1 elements, attributes, texts and comments (an "
                                     "attribute, or an element nested deeper than %2 levels, counting as two)")
                          .arg(m_budget)
                          .arg(kShallowLevels));
    };
    for (;;) {
        const QXmlStreamReader::TokenType type = tokens.readNext();
        if (type == QXmlStreamReader::Invalid) {
            if (tokens.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == source.size())
                return refuse(tokens, tokens.errorString());
            // The reader wants more of a piece it has not finished: refused
            // once that piece is too long, before the reader sees its end.
            if (fed - pieceStart > m_limits.tokenCharacters)
                return tooLong();
            int n = std::min(chunk, source.size() - fed);
            // Never between the halves of a surrogate pair, which the reader
            // would take for two characters of their own.
            if (fed + n < source.size() && source.at(fed + n - 1).isHighSurrogate())
                ++n;
            tokens.addData(source.mid(fed, n));
            fed += n;
            continue;
        }
        const qint64 end = tokens.characterOffset();
        if (end - pieceStart > m_limits.tokenCharacters)
            return tooLong();
        pieceStart = end;
        if (type != QXmlStreamReader::Characters)
            inText = false;
        if (afterRoot) {
            if (!allowedAfterTheRoot(tokens, depth, end == source.size()))
                return refuse(tokens, QStringLiteral("only comments, processing instructions and white space may "
                                                     "follow the root element"));
            // The element put around it is no node of the file.
            if (type == QXmlStreamReader::StartElement) {
                ++depth;
                continue;
            }
        }

        switch (type) {
        case QXmlStreamReader::StartDocument: {
            const QStringRef encoding = tokens.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return refuse(tokens, QStringLiteral("the file declares the encoding %1; only UTF-8 is read")
                                          .arg(encoding.left(40).toString()));
            break;
        }
        case QXmlStreamReader::DTD:
            return refuse(tokens, QStringLiteral("the file declares a document type"));
        case QXmlStreamReader::StartElement:
            if (++depth > m_limits.depth)
                return refuse(tokens, QStringLiteral("the elements nest deeper than %1 levels").arg(m_limits.depth));
            if (tokens.attributes().size() > m_limits.attributes)
                return refuse(tokens, QStringLiteral("one tag has more than %1 attributes").arg(m_limits.attributes));
            if (!addNodes(elementNodes(tokens.attributes().size(), depth)))
                return false;
            break;
        case QXmlStreamReader::Characters:
            if (tokens.isCDATA()) {
                // A node of its own, whatever stands beside it.
                inText = false;
                if (!addNodes(1))
                    return false;
            } else if (!inText && !tokens.isWhitespace()) {
                inText = true;
                if (!addNodes(1))
                    return false;
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (!addNodes(1))
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            m_stop = end;
            m_stopLine = textLine(tokens);
            m_stopColumn = textColumn(tokens);
            return true;
        default:
            break;
        }
    }
}

} // namespace

bool XmlDocumentReader::checkTokens(const QString& text, qint64 nodeBudget)
{
    TokenCheck check(m_limits, nodeBudget);
    return check.run(text) || fail(check.message, check.line, fileColumn(text, {}, check.line, check.column));
}

} // namespace Vesk
