/*
 * Turns the window's choices into the XML text of a batch job. The text is built in one pass:
 * folders and output settings first, then the mode with its optional tone mapping, then two groups
 * of picture adjustments. The writer is handed from helper to helper, so the order of calls is the
 * order of the elements. Folders are not checked while writing; batchJobCanCarry has to be asked
 * beforehand.
 */
#include "BatchJobText.h"

#include <QXmlStreamWriter>

namespace Vesk {

namespace {

// Writes the folder's text; a carriage return as a character reference.
void writeFolderText(QXmlStreamWriter& xml, const QString& text)
{
    int start = 0;
    // Splits the text at each carriage return: "a\rb" goes out as "a", the reference, then "b".
    // The reference needs its own call because writeCharacters would escape a handwritten "&".
    for (int cr = text.indexOf(QLatin1Char('\r')); cr >= 0; cr = text.indexOf(QLatin1Char('\r'), start)) {
        xml.writeCharacters(text.mid(start, cr - start));
        xml.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    // The rest after the last carriage return, or the whole text when there is none.
    xml.writeCharacters(text.mid(start));
}

void writeFolder(QXmlStreamWriter& xml, const QString& name, const QString& folder)
{
    xml.writeStartElement(name);
    if (folder.contains(QLatin1Char('<'))) {
        // The attribute has to come before any text, while the start tag is still open.
        xml.writeAttribute(QLatin1String(BatchFolderExactAttribute), QStringLiteral("1"));
        writeFolderText(xml, folder);
    } else {
        // Works on a copy, as replace changes the string in place: "My Pics" becomes "My<Pics",
        // which the writer escapes to "My&lt;Pics".
        writeFolderText(xml, QString(folder).replace(QLatin1Char(' '), QLatin1Char('<')));
    }
    xml.writeEndElement();
}

QString modeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("LDR");
    case 2:
        return QStringLiteral("HDR");
    case 3:
        return QStringLiteral("COMPOSE");
    default:
        return QStringLiteral("RAW");
    }
}

void writeParam(QXmlStreamWriter& xml, int id, const char* name, int value)
{
    xml.writeStartElement(QStringLiteral("param"));
    xml.writeAttribute(QStringLiteral("algorithm"), QString::number(id));
    xml.writeAttribute(QStringLiteral("name"), QLatin1String(name));
    xml.writeCharacters(QString::number(value));
    xml.writeEndElement();
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Walks the UTF-16 units and stops at the first one XML cannot hold. An empty folder is refused
// too, since the white space flag is then never cleared.
bool batchJobCanCarry(const QString& folder)
{
    bool onlyWhiteSpace = true;
    for (int i = 0; i < folder.size(); ++i) {
        const char16_t c = folder.at(i).unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ')
            continue;
        onlyWhiteSpace = false;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= folder.size() || !folder.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half of a valid pair; the next round would otherwise take it for
            // a lone surrogate and refuse the folder.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return !onlyWhiteSpace;
}

QString writeBatchJob(const BatchJobChoices& c)
{
    QString text;
    QXmlStreamWriter xml(&text); // into a string: no encoding attribute
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE xml>"));
    xml.writeStartElement(QStringLiteral("batch"));
    writeFolder(xml, QStringLiteral("imageInputPath"), c.inputFolder);
    writeFolder(xml, QStringLiteral("imageOutputPath"), c.outputFolder);
    xml.writeTextElement(QStringLiteral("overWrite"), flag(c.overwrite));
    // The choices have no fields for these three, so the values are fixed: in BatchJobState's
    // numbering, sRGB and middle JPEG quality.
    xml.writeTextElement(QStringLiteral("ColorSpace"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("Intent"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("quality"), QStringLiteral("1"));
    // The two formats are independent: with both chosen the text holds two OutputFormat elements,
    // with neither it holds none.
    if (c.jpegOutput)
        xml.writeTextElement(QStringLiteral("OutputFormat"), QStringLiteral("JPG"));
    if (c.hdrOutput)
        xml.writeTextElement(QStringLiteral("OutputFormat"), QStringLiteral("HDR"));

    xml.writeStartElement(QStringLiteral("mode"));
    xml.writeAttribute(QStringLiteral("mode_type"), QString::number(c.mode));
    xml.writeAttribute(QStringLiteral("name"), modeName(c.mode));
    xml.writeTextElement(QStringLiteral("compose_number"), c.groupSize);
    xml.writeTextElement(QStringLiteral("alignment"), flag(c.alignment));
    xml.writeTextElement(QStringLiteral("Antighost"), flag(c.antiGhost));
    // LDR jobs carry no tone mapping, whatever operator is chosen. The range test also guards the
    // index into names, whose empty first entry lets the operator number serve as index: 2 gives
    // "LTE" with params 3 and 4. Strengths of the operators not chosen are left out.
    if (c.mode != 1 && c.toneMapping >= 1 && c.toneMapping <= 3) {
        static const char* const names[] = {"", "LTB", "LTE", "FTC"};
        xml.writeStartElement(QStringLiteral("tonemapping"));
        xml.writeAttribute(QStringLiteral("type"), QString::number(c.toneMapping));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(names[c.toneMapping]));
        if (c.toneMapping == 1) {
            writeParam(xml, 1, "LTB_Strength", c.ltbStrength);
            writeParam(xml, 2, "LTB_Local_Lighting", c.ltbLocalLighting);
        } else if (c.toneMapping == 2) {
            writeParam(xml, 3, "LTE_Strength", c.lteStrength);
            writeParam(xml, 4, "LTE_Fill_Light", c.lteFillLight);
        } else {
            writeParam(xml, 5, "FTC_Strength", c.ftcStrength);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // mode

    // Both adjustment groups are written in each mode, zeros included, so no value is left to a
    // reader's default.
    xml.writeStartElement(QStringLiteral("fineTunning"));
    writeParam(xml, 18, "temp", c.temperature);
    writeParam(xml, 19, "tint", c.tint);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("fineTunning"));
    writeParam(xml, 9, "brightness", c.brightness);
    writeParam(xml, 10, "contrast", c.contrast);
    writeParam(xml, 11, "saturation", c.saturation);
    writeParam(xml, 15, "white_point", c.whitePoint);
    writeParam(xml, 16, "black_point", c.blackPoint);
    writeParam(xml, 32, "noise_strength", c.noise);
    xml.writeEndElement();

    xml.writeEndElement(); // batch
    xml.writeEndDocument();
    return text;
}

} // namespace Vesk
