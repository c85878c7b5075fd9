#include "PresetFile.h"

#include "AdjustmentParameters.h"
#include "CurveList.h"
#include "RegularFile.h"
#include "TemporaryTargetFile.h"
#include "scene/XmlDocumentReader.h"
#include "scene/XmlDocumentWriter.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("HDR_BrivanePro");
const QString kStore = QStringLiteral("AlgParamValue");
const QString kCurve = QStringLiteral("CurvePoint");
const QString kPrefix = QStringLiteral("WJ-");

// A curve holds at most one point for each of the tone curve's 1024 levels,
// and the reference pair: the editor, at most 200 pixels wide, makes far
// fewer. A file with more is no curve of ours and is not applied.
constexpr int kMaxCurvePairs = 1025;

// How many files set aside may pile up before the next one is refused.
constexpr int kMaxAsideCopies = 100;

// One preset takes about 1.7 KB: 4 MiB is some 2,400 of them, far more than
// a list box is used with. The program writes no line longer than about 60
// characters and no attribute, and the few levels of the file are counted by
// the reader's usual depth. Its presets hold about 43 nodes a KiB (40
// elements and 36 texts a preset); 72 a KiB and 1,024 more leave room for
// hand-edited ones written without blanks (about 55), while the costliest
// files that still read (tags of 64 attributes spaced out to the budget)
// take at most about twice as long as real presets of their size (55 ms
// against 29 ms at 1 MiB, 211 ms against 127 ms at 4 MiB, release build).
// 4 MiB of tiny elements (<n a="1"/>), which took 0.43 s at every read (3.5
// times real presets of that size; 2.4 s on a busy machine), are refused in
// 31 ms.
const Vesk::XmlDocumentReader::Limits kReadLimits{4 * 1024 * 1024,
                                                  4 * 1024,
                                                  Vesk::XmlDocumentReader::DefaultLimits.depth,
                                                  Vesk::XmlDocumentReader::DefaultLimits.attributes,
                                                  1024,
                                                  72};

// The file's layout: three blanks a level for the root, the store, the
// presets, their values and curves, and the curves' points; deeper content
// is written as it stands.
constexpr int kIndent = 3;
constexpr int kLaidOutLevels = 4;

// The program's own files come back exactly as large as they were read,
// with the new preset added. Laying out a file written by hand on one line
// adds about a third to it; anything beyond half again (with a little room
// for a small file) is a file of thousands of tiny hand-made elements, which
// would swell, and is left as it is.
constexpr qint64 kGrowthRoomBytes = 4 * 1024;

// The value elements are the catalogue's preset keys, written in id order;
// the tone curve has no key (its points are the CurvePoint element).
using Vesk::AdjustmentParameter;
using Vesk::AdjustmentParameters;

QString& locationOverride()
{
    static QString path;
    return path;
}

// The integer in the first child node of the first child element `name`;
// 0 when it is missing or not a whole decimal number.
int readInt(const QDomElement& parent, const QString& name)
{
    bool ok = false;
    const int v = parent.firstChildElement(name).firstChild().nodeValue().toInt(&ok, 10);
    return ok ? v : 0;
}

QString pointElement(int index, char axis)
{
    return QStringLiteral("curvePoint_%1_%2").arg(index).arg(QLatin1Char(axis));
}

void appendValue(QDomDocument& doc, QDomElement& parent, const QString& name, int value)
{
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(QString::number(value)));
    parent.appendChild(e);
}

QString presetTag(const QString& name)
{
    return kPrefix + name;
}

// The one matcher of preset elements, for listing, loading, saving and
// removing alike: the exact tag "WJ-" + name. The name of a preset element;
// empty for any other node.
QString presetName(const QDomNode& n)
{
    const QString tag = n.toElement().tagName();
    return tag.size() > kPrefix.size() && tag.startsWith(kPrefix) ? tag.mid(kPrefix.size()) : QString();
}

// The preset elements of `tag` in the store, in document order.
QVector<QDomElement> presetsNamed(const QDomElement& store, const QString& tag)
{
    QVector<QDomElement> found;
    for (QDomElement e = store.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        found.append(e);
    return found;
}

bool holdsPresets(const QDomElement& store)
{
    for (QDomElement e = store.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (!presetName(e).isEmpty())
            return true;
    return false;
}

// The index and axis of a point element, as pointElement() writes its name
// (a decimal index without sign or leading zeros); false for any other.
bool parsePointElement(const QString& tag, int* index, char* axis)
{
    static const QString head = QStringLiteral("curvePoint_");
    if (tag.size() < head.size() + 3 || !tag.startsWith(head) || tag.at(tag.size() - 2) != QLatin1Char('_'))
        return false;
    const QChar a = tag.at(tag.size() - 1);
    if (a != QLatin1Char('X') && a != QLatin1Char('Y'))
        return false;
    const QStringRef digits = tag.midRef(head.size(), tag.size() - head.size() - 2);
    bool ok = false;
    const int i = digits.toInt(&ok, 10);
    if (!ok || i < 0 || digits != QString::number(i))
        return false;
    *index = i;
    *axis = a.toLatin1();
    return true;
}

// The first `pairs` points of a CurvePoint element, in one pass over its
// children: a point's x and y come from the first "_X" and "_Y" element of
// its index (0 when missing or not a whole decimal number), as looking each
// one up by name would give, without a search per point.
QPolygonF readCurvePoints(const QDomElement& curve, int pairs)
{
    QVector<int> coordinates(2 * pairs, 0);
    QVector<bool> seen(2 * pairs, false);
    for (QDomElement c = curve.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        int index = 0;
        char axis = 0;
        if (!parsePointElement(c.tagName(), &index, &axis) || index >= pairs)
            continue;
        const int slot = 2 * index + (axis == 'Y' ? 1 : 0);
        if (seen[slot])
            continue;
        seen[slot] = true;
        bool ok = false;
        const int v = c.firstChild().nodeValue().toInt(&ok, 10);
        coordinates[slot] = ok ? v : 0;
    }
    QPolygonF list;
    list.reserve(pairs);
    for (int i = 0; i < pairs; ++i)
        list.append(QPointF(coordinates[2 * i], coordinates[2 * i + 1]));
    return list;
}

QByteArray serialise(const QDomDocument& doc)
{
    return Vesk::XmlDocumentWriter::write(doc, kIndent, kLaidOutLevels);
}

// The bytes a preset element takes in the file, as the file's layout writes
// it inside a store.
qint64 presetBytes(const QDomElement& preset)
{
    QDomDocument alone;
    alone.appendChild(alone.createElement(kRoot))
        .appendChild(alone.createElement(kStore))
        .appendChild(alone.importNode(preset, true));
    return serialise(alone).size();
}

void logRefusal(const QString& path, const QString& why)
{
    qWarning("The presets file %s is not read: %s", qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(why));
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return Platform::TemporaryTargetFile::writeWhole(path, bytes);
}

} // namespace

QString PresetFile::location()
{
    if (!locationOverride().isEmpty())
        return locationOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/parameterValues.xml");
}

void PresetFile::setLocationForTests(const QString& path)
{
    locationOverride() = path;
}

bool PresetFile::isValidName(const QString& name)
{
    // Anchored as a whole: "$" alone would let a name end in a line feed.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_][a-zA-Z0-9_]{0,50}")));
    return rule.match(name).hasMatch();
}

PresetFile::PresetFile(QString path) : path(std::move(path)), writer(writeWhole) {}

void PresetFile::setWriter(Writer w)
{
    writer = w ? std::move(w) : Writer(writeWhole);
}

QByteArray PresetFile::emptyStore()
{
    return QByteArrayLiteral("<HDR_BrivanePro>\n   <AlgParamValue/>\n</HDR_BrivanePro>\n");
}

PresetFile::Status PresetFile::read(QDomDocument* doc, QDomElement* store, qint64* bytes) const
{
    // A pipe, a device or a socket in its place is never waited on. Why a
    // file that is there is not read goes to standard error, as the settings
    // file's reason does; a missing file is no fault (the first save makes
    // it) and says nothing.
    QFile file(path);
    QString reason;
    if (!Platform::openRegularFile(file, QIODevice::ReadOnly, &reason)) {
        if (QFileInfo::exists(path))
            logRefusal(path, reason);
        return Status::Unreadable;
    }
    // Larger than any presets file, not UTF-8, a document type (entities
    // that expand without bound), a tag or text of kilobytes or a tag of many
    // attributes (which the parser would check in time growing with its
    // square) or nesting deep enough to exhaust the parser's stack: refused
    // unparsed.
    Vesk::XmlDocumentReader reader(kReadLimits);
    if (!reader.read(&file, doc)) {
        logRefusal(path, reader.errorLine() > 0 ? QStringLiteral("line %1 column %2: %3")
                                                      .arg(reader.errorLine())
                                                      .arg(reader.errorColumn())
                                                      .arg(reader.errorMessage())
                                                : reader.errorMessage());
        return reader.deviceFailed() ? Status::Unreadable : Status::Malformed;
    }
    *bytes = file.pos();
    *store = doc->firstChildElement(kRoot).firstChildElement(kStore);
    return store->isNull() ? Status::NoStore : Status::Ok;
}

PresetFile::Status PresetFile::write(const QDomDocument& doc, qint64 bytesRead, qint64 added)
{
    const QByteArray bytes = serialise(doc);
    const qint64 expected = bytesRead + added;
    if (bytes.size() > expected + expected / 2 + kGrowthRoomBytes)
        return Status::TooLarge;
    // What is written must read again, or the next action would find the
    // file unreadable and move it aside: the text may come out longer than
    // it was read (a line break or tab in an attribute is written as "&#xa;"
    // or "&#x9;", a double quote in a value between single quotes as
    // "&quot;"), or shorter with as many nodes (a character reference written
    // as the character), past one of the reader's limits.
    QDomDocument again;
    if (!Vesk::XmlDocumentReader(kReadLimits).read(bytes, &again))
        return Status::TooLarge;
    return writer(path, bytes) ? Status::Ok : Status::WriteFailed;
}

QStringList PresetFile::names() const
{
    QStringList list;
    this->list(&list);
    return list;
}

PresetFile::Status PresetFile::list(QStringList* names) const
{
    names->clear();
    QDomDocument doc;
    QDomElement store;
    qint64 bytes = 0;
    const Status status = read(&doc, &store, &bytes);
    if (status == Status::Unreadable && !QFileInfo::exists(path))
        return Status::Ok;
    if (status != Status::Ok)
        return status;
    // Only preset elements: a comment, stray text or another element in a
    // hand-edited file is no preset.
    for (QDomElement e = store.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = presetName(e);
        if (!name.isEmpty())
            names->append(name);
    }
    return Status::Ok;
}

bool PresetFile::contains(const QString& name) const
{
    return names().contains(name);
}

PresetFile::Status PresetFile::load(const QString& name, Preset* preset) const
{
    QDomDocument doc;
    QDomElement store;
    qint64 bytes = 0;
    const Status status = read(&doc, &store, &bytes);
    if (status != Status::Ok)
        return status;
    const QDomElement e = store.firstChildElement(presetTag(name));
    if (e.isNull())
        return Status::NotFound;

    Preset p;
    for (const AdjustmentParameter& k : AdjustmentParameters::all()) {
        if (!k.presetKey)
            continue;
        // A mode the panel does not have means no tone mapping; any other
        // value is held to its slider; a missing one, or one that is no whole
        // number (12.5, a comment before the digits), is 0.
        p.values[static_cast<size_t>(Vesk::toInt(k.id))] = k.clamp(readInt(e, QLatin1String(k.presetKey)));
    }

    const QDomElement curve = e.firstChildElement(kCurve);
    p.pairsRead = curve.childNodes().count() / 2;
    if (p.pairsRead == 0 || p.pairsRead > kMaxCurvePairs)
        return Status::NotFound;
    const QPolygonF list = readCurvePoints(curve, p.pairsRead);
    QPolygonF clean;
    double refW = 0, refH = 0;
    if (!cleanCurveList(list, clean, refW, refH)) {
        // No curve can be made of it (too few points, an empty reference
        // size): the straight default curve, in a reference of one pixel.
        clean = QPolygonF(QVector<QPointF>{QPointF(0, 1), QPointF(1, 0)});
        refW = refH = 1;
    }
    for (const QPointF& q : clean)
        p.curve.append(q.toPoint());
    p.curve.append(QPoint(static_cast<int>(refW), static_cast<int>(refH)));
    *preset = p;
    return Status::Ok;
}

PresetFile::Status PresetFile::save(const QString& name, const ParameterValues& values, const QVector<QPoint>& curve,
                                    bool replace)
{
    if (!isValidName(name))
        return Status::InvalidName;
    QDomDocument doc;
    QDomElement store;
    qint64 bytes = 0;
    Status status = read(&doc, &store, &bytes);
    if (status == Status::Unreadable && !QFileInfo::exists(path)) {
        // The first save makes the file.
        doc.setContent(emptyStore());
        store = doc.firstChildElement(kRoot).firstChildElement(kStore);
        bytes = emptyStore().size();
        status = Status::Ok;
    }
    if (status != Status::Ok)
        return status;

    // A hand-edited file may hold the name more than once: replacing takes
    // out every one of them, so that the new preset is the one that loads.
    const QString tag = presetTag(name);
    const QVector<QDomElement> old = presetsNamed(store, tag);
    if (!old.isEmpty() && !replace)
        return Status::Exists;
    for (const QDomElement& e : old)
        store.removeChild(e);

    QDomElement preset = doc.createElement(tag);
    for (const AdjustmentParameter& k : AdjustmentParameters::all())
        if (k.presetKey)
            appendValue(doc, preset, QLatin1String(k.presetKey), values[static_cast<size_t>(Vesk::toInt(k.id))]);
    QDomElement points = doc.createElement(kCurve);
    for (int i = 0; i < curve.size(); ++i) {
        appendValue(doc, points, pointElement(i, 'X'), curve.at(i).x());
        appendValue(doc, points, pointElement(i, 'Y'), curve.at(i).y());
    }
    preset.appendChild(points);
    store.appendChild(preset);
    return write(doc, bytes, presetBytes(preset));
}

PresetFile::Status PresetFile::remove(const QString& name)
{
    QDomDocument doc;
    QDomElement store;
    qint64 bytes = 0;
    const Status status = read(&doc, &store, &bytes);
    if (status != Status::Ok)
        return status;
    if (!holdsPresets(store))
        return Status::NothingSaved;
    // Every preset of the name, as replacing takes them: a hand-edited file
    // may hold one name twice, and the older one would load in its place.
    const QVector<QDomElement> found = presetsNamed(store, presetTag(name));
    if (found.isEmpty())
        return Status::NotFound;
    for (const QDomElement& e : found)
        store.removeChild(e);
    return write(doc, bytes, 0);
}

PresetFile::Status PresetFile::removeAll()
{
    QDomDocument doc;
    QDomElement store;
    qint64 bytes = 0;
    const Status status = read(&doc, &store, &bytes);
    if (status != Status::Ok)
        return status;
    // The presets the list shows; a comment or another element that a
    // hand-edited store holds stays.
    for (QDomElement e = store.firstChildElement(); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement();
        if (!presetName(e).isEmpty())
            store.removeChild(e);
        e = next;
    }
    return write(doc, bytes, 0);
}

QString PresetFile::keepAside()
{
    if (!QFileInfo::exists(path))
        return QString();
    for (int i = 1; i <= kMaxAsideCopies; ++i) {
        const QString aside = path + QStringLiteral(".unreadable") + (i == 1 ? QString() : QStringLiteral("-%1").arg(i));
        // Never over an earlier copy: a rename that would replace refuses.
        if (!QFileInfo::exists(aside) && QFile::rename(path, aside))
            return aside;
    }
    return QString();
}
