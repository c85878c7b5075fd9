#include "scene/XmlDocumentReader.h"

#include <QDomDocument>
#include <QIODevice>
#include <QTextCodec>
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
// well-formed up to the end of its root element; what may follow is copied
// in the same way, for the parser to judge.
QString expandFarReferences(const QString& text)
{
    bool far = false;
    int length = 0;
    for (int at = text.indexOf(QLatin1String("&#")); at >= 0 && !far; at = text.indexOf(QLatin1String("&#"), at + 2))
        far = farReference(text, at, &length) != 0;
    if (!far)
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

    QString message;
    int line = 0;
    int column = 0;
    if (!document->setContent(expandFarReferences(text), false, &message, &line, &column))
        return fail(message, line, column);
    return true;
}

bool XmlDocumentReader::checkTokens(const QString& text, qint64 nodeBudget)
{
    // Small enough that a piece running past the limit is caught soon after,
    // large enough that feeding costs little beside the parsing.
    const int chunk = std::clamp(m_limits.tokenCharacters / 4, 64, 4096);
    auto tooLong = [this](const QXmlStreamReader& tokens) {
        return fail(QStringLiteral("one tag, text or comment is longer than %1 characters")
                        .arg(m_limits.tokenCharacters),
                    tokens.lineNumber(), tokens.columnNumber());
    };

    // The reader is given text, not bytes, so nothing in the file can make
    // it decode in another way than checked above.
    QXmlStreamReader tokens;
    tokens.setNamespaceProcessing(false);
    int fed = 0;
    qint64 pieceStart = 0; // where the token being read begins
    int depth = 0;
    qint64 nodes = 0;
    // A run of text may come in several tokens (fed a little at a time, or
    // beside character data); the document makes one node of it.
    bool inText = false;
    auto addNodes = [&](qint64 n) {
        nodes += n;
        return nodes <= nodeBudget
            || fail(QStringLiteral("the file holds more than %1 elements, attributes, texts and comments (an "
                                   "attribute, or an element nested deeper than %2 levels, counting as two)")
                        .arg(nodeBudget)
                        .arg(kShallowLevels),
                    tokens.lineNumber(), tokens.columnNumber());
    };
    for (;;) {
        const QXmlStreamReader::TokenType type = tokens.readNext();
        if (type == QXmlStreamReader::Invalid) {
            if (tokens.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == text.size())
                return fail(tokens.errorString(), tokens.lineNumber(), tokens.columnNumber());
            // The reader wants more of a piece it has not finished: refused
            // once that piece is too long, before the reader sees its end.
            if (fed - pieceStart > m_limits.tokenCharacters)
                return tooLong(tokens);
            int n = std::min(chunk, text.size() - fed);
            // Never between the halves of a surrogate pair, which the reader
            // would take for two characters of their own.
            if (fed + n < text.size() && text.at(fed + n - 1).isHighSurrogate())
                ++n;
            tokens.addData(text.mid(fed, n));
            fed += n;
            continue;
        }
        const qint64 end = tokens.characterOffset();
        if (end - pieceStart > m_limits.tokenCharacters)
            return tooLong(tokens);
        pieceStart = end;
        if (type != QXmlStreamReader::Characters)
            inText = false;

        switch (type) {
        case QXmlStreamReader::StartDocument: {
            const QStringRef encoding = tokens.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("the file declares the encoding %1; only UTF-8 is read")
                                .arg(encoding.left(40).toString()),
                            tokens.lineNumber(), tokens.columnNumber());
            break;
        }
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("the file declares a document type"), tokens.lineNumber(),
                        tokens.columnNumber());
        case QXmlStreamReader::StartElement:
            if (++depth > m_limits.depth)
                return fail(QStringLiteral("the elements nest deeper than %1 levels").arg(m_limits.depth),
                            tokens.lineNumber(), tokens.columnNumber());
            if (tokens.attributes().size() > m_limits.attributes)
                return fail(QStringLiteral("one tag has more than %1 attributes").arg(m_limits.attributes),
                            tokens.lineNumber(), tokens.columnNumber());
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
        case QXmlStreamReader::EndDocument: {
            // Fed a little at a time, the reader may end the document as soon
            // as the root element has closed and what it was given has run
            // out. Whatever follows can only be comments, processing
            // instructions or an error, which the document parser judges;
            // its nodes count, read inside an element of their own.
            if (end >= text.size())
                return true;
            QXmlStreamReader rest(QStringLiteral("<rest>") + text.midRef(static_cast<int>(end))
                                  + QStringLiteral("</rest>"));
            rest.setNamespaceProcessing(false);
            rest.readNextStartElement();
            while (!rest.atEnd()) {
                switch (rest.readNext()) {
                case QXmlStreamReader::StartElement:
                    if (!addNodes(elementNodes(rest.attributes().size(), 1)))
                        return false;
                    break;
                case QXmlStreamReader::Characters:
                case QXmlStreamReader::Comment:
                case QXmlStreamReader::ProcessingInstruction:
                case QXmlStreamReader::EntityReference:
                    if (!rest.isWhitespace() && !addNodes(1))
                        return false;
                    break;
                default:
                    break;
                }
            }
            return true;
        }
        default:
            break;
        }
    }
}

} // namespace Vesk
