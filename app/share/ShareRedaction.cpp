#include "ShareRedaction.h"

#include "ShareJson.h"

#include <QVector>

#include <algorithm>

namespace ShareRedaction {
namespace {

// The ways one character of a secret may be spelled, before percent-encoding
// (which matchByte allows on every byte of every spelling).
using Spellings = QVector<QByteArray>;

QByteArray hex4(uint value, bool upper)
{
    QByteArray digits = QByteArray::number(value, 16).rightJustified(4, '0');
    return upper ? digits.toUpper() : digits;
}

void addUnique(Spellings& spellings, const QByteArray& spelling)
{
    if (!spellings.contains(spelling))
        spellings.append(spelling);
}

Spellings spellingsOf(uint codePoint)
{
    Spellings spellings;
    spellings.append(QString::fromUcs4(&codePoint, 1).toUtf8());
    switch (codePoint) {
    case '"': spellings.append("\\\""); break;
    case '\\': spellings.append("\\\\"); break;
    case '/': spellings.append("\\/"); break;
    case '\b': spellings.append("\\b"); break;
    case '\f': spellings.append("\\f"); break;
    case '\n': spellings.append("\\n"); break;
    case '\r': spellings.append("\\r"); break;
    case '\t': spellings.append("\\t"); break;
    default: break;
    }
    if (codePoint < 0x10000) {
        for (bool upper : {false, true})
            addUnique(spellings, "\\u" + hex4(codePoint, upper));
    } else {
        // A surrogate pair; each half in either case.
        const uint high = 0xD800 + ((codePoint - 0x10000) >> 10);
        const uint low = 0xDC00 + ((codePoint - 0x10000) & 0x3FF);
        for (bool upperHigh : {false, true})
            for (bool upperLow : {false, true})
                addUnique(spellings, "\\u" + hex4(high, upperHigh) + "\\u" + hex4(low, upperLow));
    }
    return spellings;
}

QVector<Spellings> unitsOf(const QString& secret)
{
    QVector<Spellings> units;
    for (uint codePoint : secret.toUcs4())
        units.append(spellingsOf(codePoint));
    return units;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The positions after `byte` when it starts at `at`: as it stands, as %XX,
// and for a space as "+".
void matchByte(const QByteArray& text, int at, char byte, QVector<int>& ends)
{
    if (at >= text.size())
        return;
    const char c = text.at(at);
    if (c == byte || (byte == ' ' && c == '+'))
        ends.append(at + 1);
    if (c == '%' && at + 2 < text.size()) {
        const int high = hexDigit(text.at(at + 1));
        const int low = hexDigit(text.at(at + 2));
        if (high >= 0 && low >= 0 && static_cast<char>(high * 16 + low) == byte)
            ends.append(at + 3);
    }
}

void addPosition(QVector<int>& positions, int position)
{
    if (!positions.contains(position))
        positions.append(position);
}

// Every position where one of `spellings` can end when it starts at one of
// `starts`. The sets stay small: a byte matches in at most two ways.
QVector<int> advance(const QByteArray& text, const QVector<int>& starts, const Spellings& spellings)
{
    QVector<int> ends;
    QVector<int> current;
    QVector<int> next;
    for (const QByteArray& spelling : spellings) {
        current = starts;
        for (char byte : spelling) {
            next.clear();
            for (int at : current)
                matchByte(text, at, byte, next);
            current.swap(next);
            if (current.isEmpty())
                break;
        }
        for (int end : current)
            addPosition(ends, end);
    }
    return ends;
}

// The end of the longest appearance of `units` starting at `at`, or -1.
int matchAt(const QByteArray& text, int at, const QVector<Spellings>& units)
{
    QVector<int> positions{at};
    for (const Spellings& unit : units) {
        positions = advance(text, positions, unit);
        if (positions.isEmpty())
            return -1;
    }
    return *std::max_element(positions.begin(), positions.end());
}

QByteArray redactUnits(const QByteArray& text, const QVector<Spellings>& units, const QByteArray& placeholder)
{
    if (units.isEmpty())
        return text;
    QByteArray result;
    result.reserve(text.size());
    int at = 0;
    while (at < text.size()) {
        const int end = matchAt(text, at, units);
        if (end > at) {
            result += placeholder;
            at = end;
        } else {
            result += text.at(at);
            ++at;
        }
    }
    return result;
}

} // namespace

QByteArray redact(const QByteArray& text, const QString& secret, const QByteArray& placeholder)
{
    return redactUnits(text, unitsOf(secret), placeholder);
}

QByteArray redactToken(const QByteArray& text, const QString& printedToken, const QByteArray& placeholder)
{
    QString printed = printedToken;
    if (printed.size() >= 2 && printed.startsWith(QLatin1Char('"')) && printed.endsWith(QLatin1Char('"')))
        printed = printed.mid(1, printed.size() - 2);
    // The characters the printed form stands for, through the same reader
    // that printed it.
    const ShareJson json("{\"t\":" + printedToken.toUtf8() + "}");
    const QString value = ShareJson::text(ShareJson::exactMember(json.object(), "t"));
    // The longer first: the printed text holds the value's escapes.
    QByteArray result = redact(text, printed, placeholder);
    if (value != printed)
        result = redact(result, value, placeholder);
    return result;
}

QByteArray redactSecrets(const QByteArray& text, const QString& printedToken, const QString& key)
{
    return redact(redactToken(text, printedToken, "<token>"), key, "<key>");
}

} // namespace ShareRedaction
