#include "PresetFile.h"

#include "AdjustmentParameters.h"
#include "CurveList.h"
#include "TemporaryTargetFile.h"
#include "scene/XmlDocumentReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <algorithm>

// One preset element as the panel takes it, and as it is written back.
struct PresetFileEntry {
    QString tag;
    // (parameter id, value as loading reads it) of each value element the
    // element holds, in id order.
    QVector<QPair<int, int>> values;
    bool hasCurve = false;
    // The pairs loading counts (half the CurvePoint's child nodes) and, when
    // the panel takes that many, the points themselves (0 where the file
    // lacks an element); no points otherwise.
    int pairs = 0;
    QVector<QPoint> points;
};

struct PresetFileContents {
    // The data of the XML declaration the file began with, written back.
    bool hasDeclaration = false;
    QString declaration;
    QVector<PresetFileEntry> presets;
};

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
// characters, and the few levels of the file are counted by the reader's
// usual depth.
const Vesk::XmlDocumentReader::Limits kReadLimits{4 * 1024 * 1024, 4 * 1024,
                                                  Vesk::XmlDocumentReader::DefaultLimits.depth,
                                                  Vesk::XmlDocumentReader::DefaultLimits.attributes};

// What a hand-edited file may hold besides its presets (a comment, a note in
// an attribute) and still be rewritten without it. Anything larger is kept
// whole, aside.
constexpr qint64 kMaxForeignBytes = 4 * 1024;

// About the bytes of one point element as written (indentation, both tags
// and a number): a point that a curve lacks is written back as 0 in its
// place, so it counts against the content above.
constexpr qint64 kPointElementBytes = 48;

// The value elements are the catalogue's preset keys, written in id order;
// the tone curve has no key (its points are the CurvePoint element).
using Vesk::AdjustmentParameter;
using Vesk::AdjustmentParameters;

QString& locationOverride()
{
    static QString path;
    return path;
}

// The parameter id whose value an element of this tag holds; -1 for none.
int presetKeyId(const QString& tag)
{
    static const QHash<QString, int> ids = [] {
        QHash<QString, int> h;
        for (const AdjustmentParameter& k : AdjustmentParameters::all())
            if (k.presetKey)
                h.insert(QLatin1String(k.presetKey), Vesk::toInt(k.id));
        return h;
    }();
    return ids.value(tag, -1);
}

// The integer in the first child node of `e`; 0 when it is missing or not
// a whole decimal number.
int readInt(const QDomElement& e)
{
    bool ok = false;
    const int v = e.firstChild().nodeValue().toInt(&ok, 10);
    return ok ? v : 0;
}

QString pointElement(int index, char axis)
{
    return QStringLiteral("curvePoint_%1_%2").arg(index).arg(QLatin1Char(axis));
}

// The one matcher of preset elements, for listing, loading, saving and
// removing alike: the exact tag "WJ-" + name. The name of a preset element;
// empty for any other element.
QString presetName(const QDomElement& e)
{
    const QString tag = e.tagName();
    return tag.size() > kPrefix.size() && tag.startsWith(kPrefix) ? tag.mid(kPrefix.size()) : QString();
}

QString presetTag(const QString& name)
{
    return kPrefix + name;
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

// The content of a file that no preset holds, counted as the bytes it takes
// written without indentation; counting stops once there is too much.
class ForeignContent {
public:
    bool tooMuch() const { return m_bytes > kMaxForeignBytes; }
    void addBytes(qint64 bytes) { m_bytes += bytes; }

    void addAttributes(const QDomElement& e)
    {
        if (!e.hasAttributes())
            return;
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count() && !tooMuch(); ++i) {
            const QDomNode a = attributes.item(i);
            m_bytes += a.nodeName().size() + a.nodeValue().size() + 4;
        }
    }

    // The node and everything in it, walked without recursion.
    void add(const QDomNode& top)
    {
        QDomNode n = top;
        while (!tooMuch()) {
            addOwn(n);
            if (n.hasChildNodes()) {
                n = n.firstChild();
                continue;
            }
            while (n != top && n.nextSibling().isNull())
                n = n.parentNode();
            if (n == top)
                return;
            n = n.nextSibling();
        }
    }

private:
    void addOwn(const QDomNode& n)
    {
        switch (n.nodeType()) {
        case QDomNode::ElementNode:
            m_bytes += 2 * n.nodeName().size() + 5;
            addAttributes(n.toElement());
            break;
        case QDomNode::TextNode:
            m_bytes += n.nodeValue().size();
            break;
        case QDomNode::CDATASectionNode:
            m_bytes += n.nodeValue().size() + 12;
            break;
        case QDomNode::CommentNode:
            m_bytes += n.nodeValue().size() + 7;
            break;
        default:
            m_bytes += n.nodeName().size() + n.nodeValue().size() + 5;
            break;
        }
    }

    qint64 m_bytes = 0;
};

// A value or point element: its number is taken (readInt), so its first
// child counts as ours when it is text; anything else in it does not.
void takeNumberElement(const QDomElement& e, ForeignContent* foreign)
{
    foreign->addAttributes(e);
    QDomNode c = e.firstChild();
    if (!c.isNull() && !c.isText())
        foreign->add(c);
    for (c = c.nextSibling(); !c.isNull() && !foreign->tooMuch(); c = c.nextSibling())
        foreign->add(c);
}

// The points of a CurvePoint element, by index and axis in one pass: a
// point's x and y come from the first "_X" and "_Y" element of its index,
// as looking each one up by name would give, without a search per point.
void takeCurve(const QDomElement& curve, PresetFileEntry* entry, ForeignContent* foreign)
{
    entry->hasCurve = true;
    foreign->addAttributes(curve);
    const int pairs = curve.childNodes().count() / 2;
    entry->pairs = pairs;
    if (pairs == 0 || pairs > kMaxCurvePairs) {
        // Nothing the panel applies.
        for (QDomNode c = curve.firstChild(); !c.isNull() && !foreign->tooMuch(); c = c.nextSibling())
            foreign->add(c);
        return;
    }
    QVector<int> coordinates(2 * pairs, 0);
    QVector<bool> seen(2 * pairs, false);
    for (QDomNode c = curve.firstChild(); !c.isNull() && !foreign->tooMuch(); c = c.nextSibling()) {
        const QDomElement e = c.toElement();
        int index = 0;
        char axis = 0;
        if (e.isNull() || !parsePointElement(e.tagName(), &index, &axis) || index >= pairs
            || seen[2 * index + (axis == 'Y' ? 1 : 0)]) {
            foreign->add(c);
            continue;
        }
        const int slot = 2 * index + (axis == 'Y' ? 1 : 0);
        seen[slot] = true;
        coordinates[slot] = readInt(e);
        takeNumberElement(e, foreign);
    }
    foreign->addBytes(kPointElementBytes * std::count(seen.cbegin(), seen.cend(), false));
    entry->points.reserve(pairs);
    for (int i = 0; i < pairs; ++i)
        entry->points.append(QPoint(coordinates[2 * i], coordinates[2 * i + 1]));
}

void takePreset(const QDomElement& element, PresetFileEntry* entry, ForeignContent* foreign)
{
    entry->tag = element.tagName();
    foreign->addAttributes(element);
    QVector<bool> seen(kParameterValueCount, false);
    for (QDomNode c = element.firstChild(); !c.isNull() && !foreign->tooMuch(); c = c.nextSibling()) {
        const QDomElement e = c.toElement();
        const int id = e.isNull() ? -1 : presetKeyId(e.tagName());
        if (id >= 0 && !seen[id]) {
            // Loading takes the first element of a key.
            seen[id] = true;
            entry->values.append({id, readInt(e)});
            takeNumberElement(e, foreign);
        } else if (!e.isNull() && !entry->hasCurve && e.tagName() == kCurve) {
            takeCurve(e, entry, foreign);
        } else {
            foreign->add(c);
        }
    }
    std::sort(entry->values.begin(), entry->values.end());
}

// The presets of a parsed file into `contents`; false when the file holds
// more than kMaxForeignBytes of anything else.
bool takePresets(const QDomDocument& doc, const QDomElement& root, const QDomElement& store,
                 PresetFileContents* contents)
{
    ForeignContent foreign;
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomProcessingInstruction pi = n.toProcessingInstruction();
        if (n == doc.firstChild() && !pi.isNull() && pi.target() == QLatin1String("xml")) {
            contents->hasDeclaration = true;
            contents->declaration = pi.data();
        } else if (n != root) {
            foreign.add(n);
        }
    }
    foreign.addAttributes(root);
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n != store)
            foreign.add(n);
    foreign.addAttributes(store);
    for (QDomNode n = store.firstChild(); !n.isNull() && !foreign.tooMuch(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (e.isNull() || presetName(e).isEmpty()) {
            foreign.add(n);
            continue;
        }
        contents->presets.append(PresetFileEntry());
        takePreset(e, &contents->presets.last(), &foreign);
    }
    return !foreign.tooMuch();
}

// The file as the program has always laid it out: the layout a document
// writer gives with an indentation of 3.
QByteArray serialise(const PresetFileContents& contents)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(3);
    if (contents.hasDeclaration)
        w.writeProcessingInstruction(QStringLiteral("xml"), contents.declaration);
    w.writeStartElement(kRoot);
    w.writeStartElement(kStore);
    for (const PresetFileEntry& p : contents.presets) {
        w.writeStartElement(p.tag);
        for (const QPair<int, int>& v : p.values) {
            const char* key = AdjustmentParameters::find(v.first)->presetKey;
            w.writeTextElement(QLatin1String(key), QString::number(v.second));
        }
        if (p.hasCurve) {
            w.writeStartElement(kCurve);
            for (int i = 0; i < p.points.size(); ++i) {
                w.writeTextElement(pointElement(i, 'X'), QString::number(p.points.at(i).x()));
                w.writeTextElement(pointElement(i, 'Y'), QString::number(p.points.at(i).y()));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The writer starts every item outside the root on a line of its own,
    // the first one too; the file starts with it.
    if (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    return bytes;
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

PresetFile::Status PresetFile::read(PresetFileContents* contents) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::Unreadable;
    // Larger than any presets file, not UTF-8, a document type (entities
    // that expand without bound), a tag or text of kilobytes (which the
    // parser would check in time growing with its square) or nesting deep
    // enough to exhaust the parser's stack: refused unparsed.
    QDomDocument doc;
    Vesk::XmlDocumentReader reader(kReadLimits);
    if (!reader.read(&file, &doc))
        return reader.deviceFailed() ? Status::Unreadable : Status::Malformed;
    const QDomElement root = doc.firstChildElement(kRoot);
    const QDomElement store = root.firstChildElement(kStore);
    if (store.isNull())
        return Status::NoStore;
    *contents = PresetFileContents();
    return takePresets(doc, root, store, contents) ? Status::Ok : Status::Malformed;
}

PresetFile::Status PresetFile::write(const PresetFileContents& contents)
{
    return writer(path, serialise(contents)) ? Status::Ok : Status::WriteFailed;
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
    PresetFileContents contents;
    const Status status = read(&contents);
    if (status == Status::Unreadable && !QFileInfo::exists(path))
        return Status::Ok;
    if (status != Status::Ok)
        return status;
    for (const PresetFileEntry& p : contents.presets)
        names->append(p.tag.mid(kPrefix.size()));
    return Status::Ok;
}

bool PresetFile::contains(const QString& name) const
{
    return names().contains(name);
}

PresetFile::Status PresetFile::load(const QString& name, Preset* preset) const
{
    PresetFileContents contents;
    const Status status = read(&contents);
    if (status != Status::Ok)
        return status;
    const QString tag = presetTag(name);
    const auto e = std::find_if(contents.presets.cbegin(), contents.presets.cend(),
                                [&](const PresetFileEntry& p) { return p.tag == tag; });
    if (e == contents.presets.cend())
        return Status::NotFound;

    Preset p;
    for (const AdjustmentParameter& k : AdjustmentParameters::all()) {
        if (!k.presetKey)
            continue;
        const int id = Vesk::toInt(k.id);
        const auto v = std::find_if(e->values.cbegin(), e->values.cend(),
                                    [id](const QPair<int, int>& value) { return value.first == id; });
        // A mode the panel does not have means no tone mapping; any other
        // value is held to its slider; a missing one is 0.
        p.values[static_cast<size_t>(id)] = k.clamp(v == e->values.cend() ? 0 : v->second);
    }

    p.pairsRead = e->pairs;
    if (e->points.isEmpty())
        return Status::NotFound;
    QPolygonF list;
    list.reserve(e->points.size());
    for (const QPoint& q : e->points)
        list.append(QPointF(q));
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
    PresetFileContents contents;
    Status status = read(&contents);
    if (status == Status::Unreadable && !QFileInfo::exists(path)) {
        // The first save makes the file.
        contents = PresetFileContents();
        status = Status::Ok;
    }
    if (status != Status::Ok)
        return status;

    // A hand-edited file may hold the name more than once: replacing takes
    // out every one of them, so that the new preset is the one that loads.
    PresetFileEntry entry;
    entry.tag = presetTag(name);
    auto sameName = [&](const PresetFileEntry& p) { return p.tag == entry.tag; };
    if (std::any_of(contents.presets.cbegin(), contents.presets.cend(), sameName)) {
        if (!replace)
            return Status::Exists;
        contents.presets.erase(std::remove_if(contents.presets.begin(), contents.presets.end(), sameName),
                               contents.presets.end());
    }

    for (const AdjustmentParameter& k : AdjustmentParameters::all())
        if (k.presetKey)
            entry.values.append({Vesk::toInt(k.id), values[static_cast<size_t>(Vesk::toInt(k.id))]});
    entry.hasCurve = true;
    entry.pairs = curve.size();
    entry.points = curve;
    contents.presets.append(entry);
    return write(contents);
}

PresetFile::Status PresetFile::remove(const QString& name)
{
    PresetFileContents contents;
    const Status status = read(&contents);
    if (status != Status::Ok)
        return status;
    if (contents.presets.isEmpty())
        return Status::NothingSaved;
    const QString tag = presetTag(name);
    const auto kept = std::remove_if(contents.presets.begin(), contents.presets.end(),
                                     [&](const PresetFileEntry& p) { return p.tag == tag; });
    if (kept == contents.presets.end())
        return Status::NotFound;
    contents.presets.erase(kept, contents.presets.end());
    return write(contents);
}

PresetFile::Status PresetFile::removeAll()
{
    PresetFileContents contents;
    const Status status = read(&contents);
    if (status != Status::Ok)
        return status;
    contents.presets.clear();
    return write(contents);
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
