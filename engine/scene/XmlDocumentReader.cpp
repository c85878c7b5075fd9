#include "scene/XmlDocumentReader.h"

#include <QDomDocument>
#include <QTextCodec>
#include <QXmlStreamReader>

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

} // namespace

XmlDocumentReader::XmlDocumentReader(int depthLimit) : m_depthLimit(depthLimit) {}

bool XmlDocumentReader::fail(const QString& message, qint64 line, qint64 column)
{
    m_message = message;
    m_line = clampToInt(line);
    m_column = clampToInt(column);
    return false;
}

bool XmlDocumentReader::read(const QByteArray& bytes, QDomDocument* document)
{
    m_message.clear();
    m_line = m_column = 0;
    QString text;
    if (!decodeUtf8(bytes, &text))
        return fail(QStringLiteral("the file is not UTF-8 text"), 0, 0);

    // The reader is given text, not bytes, so nothing in the file can make
    // it decode in another way than checked above.
    QXmlStreamReader tokens(text);
    tokens.setNamespaceProcessing(false);
    int depth = 0;
    while (!tokens.atEnd()) {
        switch (tokens.readNext()) {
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
            if (++depth > m_depthLimit)
                return fail(QStringLiteral("the elements nest deeper than %1 levels").arg(m_depthLimit),
                            tokens.lineNumber(), tokens.columnNumber());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (tokens.hasError())
        return fail(tokens.errorString(), tokens.lineNumber(), tokens.columnNumber());

    QString message;
    int line = 0;
    int column = 0;
    if (!document->setContent(text, false, &message, &line, &column))
        return fail(message, line, column);
    return true;
}

} // namespace Vesk
