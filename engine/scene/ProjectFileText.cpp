/*
 * Turns names, strings and numbers into the text of XML elements, and reads numbers back from such
 * text. The functions share no state, but they depend on each other: elementLine escapes attribute
 * values through escapeAttribute yet writes the element name as given, so a name made from data
 * has to pass isElementName first. Values go in unescaped, since "&amp;" would be escaped again to
 * "&amp;amp;".
 */
#include "scene/ProjectFileText.h"

#include "scene/XmlDocumentReader.h"

#include <QDomDocument>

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
            // A QChar holds 16 bits, so a character above U+FFFF goes out as a surrogate pair:
            // U+1F600 becomes D83D DE00.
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
    // The conversion turns a lone surrogate into U+FFFD, which the name ranges accept. If U+FFFD
    // is among the code points but not in the name, it came from such a surrogate. A name holding
    // both gets past this test and fails the final comparison with the parsed tag.
    if (codePoints.isEmpty() || name.contains(QChar(0xFFFD)) != codePoints.contains(0xFFFD))
        return false;
    for (int i = 0; i < codePoints.size(); ++i) {
        // The first character follows the narrower rule: "a1" passes, "1a" does not.
        if (!(i == 0 ? isNameStartChar(codePoints[i]) : isNameChar(codePoints[i])))
            return false;
    }
    // The reader we read with has the last word: a name it would refuse or
    // read differently (":a", which the document's own string parser took)
    // must not reach a file.
    QDomDocument probe;
    if (!XmlDocumentReader().read((QLatin1Char('<') + name + QLatin1String("/>")).toUtf8(), &probe))
        return false;
    return probe.documentElement().tagName() == name;
}

QString realText(float value)
{
    // 0.1f stops at six digits with "0.1"; 16777216 needs eight, because "1.67772e+07" and
    // "1.677722e+07" read back as other floats.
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
    // The range is tested before the cast, so negative numbers never reach the enumeration.
    return number >= 0 && number < PT_COUNT ? static_cast<EPropertyType>(number) : PT_COUNT;
}

float readReal(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // A number too large for a float, such as "1e39", also clears ok and gives 0, not infinity.
    return ok ? value : 0.0f;
}

} // namespace ProjectFile
} // namespace Vesk
