#include "scene/ProjectFileText.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>

namespace Vesk {
namespace ProjectFile {

namespace {

bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStartChar(uint c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

QString escapeAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    const QVector<uint> codePoints = value.toUcs4(); // a lone surrogate arrives as U+FFFD
    for (uint c : codePoints) {
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default:
            if (!isXmlChar(c))
                c = 0xFFFD;
            if (c >= 0x10000) {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            } else {
                out += QChar(static_cast<ushort>(c));
            }
        }
    }
    return out;
}

QString elementLine(int indentation, const QString& element, const Attributes& attributes)
{
    QString line(indentation, QLatin1Char(' '));
    line += QLatin1Char('<') + element;
    for (const auto& attribute : attributes)
        line += QLatin1Char(' ') + attribute.first + QLatin1String("=\"") + escapeAttribute(attribute.second)
            + QLatin1Char('"');
    line += QLatin1String("></") + element + QLatin1String(">\n");
    return line;
}

bool isElementName(const QString& name)
{
    const QVector<uint> codePoints = name.toUcs4();
    if (codePoints.isEmpty() || name.contains(QChar(0xFFFD)) != codePoints.contains(0xFFFD))
        return false;
    for (int i = 0; i < codePoints.size(); ++i) {
        if (!(i == 0 ? isNameStartChar(codePoints[i]) : isNameChar(codePoints[i])))
            return false;
    }
    // The parser we read with has the last word: a name it would refuse or
    // read differently must not reach a file.
    QDomDocument probe;
    if (!probe.setContent(QLatin1Char('<') + name + QLatin1String("/>")))
        return false;
    return probe.documentElement().tagName() == name;
}

QString realText(float value)
{
    for (int precision = 6; precision < 9; ++precision) {
        const QString text = QString::number(static_cast<double>(value), 'g', precision);
        if (text.toFloat() == value)
            return text;
    }
    // Nine significant digits always identify a float; NaN ends here too.
    return QString::number(static_cast<double>(value), 'g', 9);
}

EPropertyType propertyType(int number)
{
    return number >= 0 && number < PT_COUNT ? static_cast<EPropertyType>(number) : PT_COUNT;
}

float readReal(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok ? value : 0.0f;
}

namespace {

// The bytes as the XML reader would see them, as far as the markup goes.
QString markupText(const QByteArray& bytes)
{
    if (QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr))
        return codec->toUnicode(bytes);
    // No byte order mark: "<?" in a wide encoding shows by its zero bytes.
    static const struct {
        const char* start;
        const char* codec;
    } wide[] = {{"\x3C\0\0\0", "UTF-32LE"}, {"\0\0\0\x3C", "UTF-32BE"}, {"\x3C\0\x3F\0", "UTF-16LE"},
                {"\0\x3C\0\x3F", "UTF-16BE"}};
    for (const auto& w : wide) {
        if (bytes.startsWith(QByteArray(w.start, 4)))
            if (QTextCodec* codec = QTextCodec::codecForName(w.codec))
                return codec->toUnicode(bytes);
    }
    // An ASCII-based encoding, unless the declaration names another one.
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(256)));
    if (match.hasMatch())
        if (QTextCodec* codec = QTextCodec::codecForName(match.captured(1).toLatin1()))
            return codec->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

} // namespace

int elementDepth(const QByteArray& bytes, int limit)
{
    const QString text = markupText(bytes);
    const int n = text.size();
    int depth = 0;
    int deepest = 0;
    int i = 0;
    // Skips to just after `end`, or to the end of the text.
    auto skipPast = [&](const QString& end, int from) {
        const int at = text.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    while (i < n) {
        if (text.at(i) != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const QStringRef rest = text.midRef(i);
        if (rest.startsWith(QLatin1String("<!--"))) {
            i = skipPast(QStringLiteral("-->"), i + 4);
            continue;
        }
        if (rest.startsWith(QLatin1String("<![CDATA["))) {
            i = skipPast(QStringLiteral("]]>"), i + 9);
            continue;
        }
        if (rest.startsWith(QLatin1String("<?"))) {
            i = skipPast(QStringLiteral("?>"), i + 2);
            continue;
        }
        if (rest.startsWith(QLatin1String("<!")))
            return limit + 1; // a document type declaration
        // A tag: to its '>', quoted attribute values included.
        const bool closing = rest.startsWith(QLatin1String("</"));
        int j = i + 1;
        QChar quote;
        for (; j < n; ++j) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        const bool empty = j < n && text.at(j - 1) == QLatin1Char('/');
        if (closing) {
            depth = std::max(0, depth - 1);
        } else if (!empty) {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        i = j + 1;
    }
    return deepest;
}

} // namespace ProjectFile
} // namespace Vesk
