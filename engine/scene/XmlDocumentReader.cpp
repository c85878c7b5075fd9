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
    if (!checkTokens(text))
        return false;

    QString message;
    int line = 0;
    int column = 0;
    if (!document->setContent(text, false, &message, &line, &column))
        return fail(message, line, column);
    return true;
}

bool XmlDocumentReader::checkTokens(const QString& text)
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
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            // Fed a little at a time, the reader may end the document as soon
            // as the root element has closed. Whatever follows can only be
            // comments, processing instructions or an error, and the
            // document parser, which takes everything without pairwise
            // checks, judges it.
            return true;
        default:
            break;
        }
    }
}

} // namespace Vesk
