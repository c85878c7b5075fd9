#include "PresetFile.h"

#include "AdjustmentParameters.h"
#include "CurveList.h"
#include "scene/ProjectFileText.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("HDR_BrivanePro");
const QString kStore = QStringLiteral("AlgParamValue");
const QString kCurve = QStringLiteral("CurvePoint");
const QString kPrefix = QStringLiteral("WJ-");

// Hand-edited files nest a few levels at most; deeper nesting would only
// serve to exhaust the parser's stack.
constexpr int kMaxElementDepth = 256;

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

// The preset elements of the store, matched as the list shows them: the
// tag less its first three characters, whatever they are.
QDomElement findListed(const QDomElement& store, const QString& name)
{
    for (QDomElement e = store.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName().mid(3) == name)
            return e;
    return {};
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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

PresetFile::Status PresetFile::read(QDomDocument* doc, QDomElement* store) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Status::Unreadable;
    // A document type could declare entities that expand without bound, and
    // deep nesting exhausts the parser's stack: both are refused unparsed.
    if (Vesk::ProjectFile::elementDepth(bytes, kMaxElementDepth) > kMaxElementDepth)
        return Status::Malformed;
    if (!doc->setContent(bytes, false))
        return Status::Malformed;
    *store = doc->firstChildElement(kRoot).firstChildElement(kStore);
    return store->isNull() ? Status::NoStore : Status::Ok;
}

PresetFile::Status PresetFile::write(const QDomDocument& doc)
{
    return writer(path, doc.toString(3).toUtf8()) ? Status::Ok : Status::WriteFailed;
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
    const Status status = read(&doc, &store);
    if (status == Status::Unreadable && !QFileInfo::exists(path))
        return Status::Ok;
    if (status != Status::Ok)
        return status;
    // Only elements: a comment or stray text in a hand-edited file is no preset.
    for (QDomElement e = store.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names->append(e.tagName().mid(3));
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
    const Status status = read(&doc, &store);
    if (status != Status::Ok)
        return status;
    const QDomElement e = store.firstChildElement(kPrefix + name);
    if (e.isNull())
        return Status::NotFound;

    Preset p;
    for (const AdjustmentParameter& k : AdjustmentParameters::all()) {
        if (!k.presetKey)
            continue;
        // A mode the panel does not have means no tone mapping; any other
        // value is held to its slider.
        p.values[static_cast<size_t>(Vesk::toInt(k.id))] = k.clamp(readInt(e, QLatin1String(k.presetKey)));
    }

    const QDomElement curve = e.firstChildElement(kCurve);
    p.pairsRead = curve.childNodes().count() / 2;
    if (p.pairsRead == 0)
        return Status::NotFound;
    QPolygonF list;
    for (int i = 0; i < p.pairsRead; ++i)
        list.append(QPointF(readInt(curve, pointElement(i, 'X')), readInt(curve, pointElement(i, 'Y'))));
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
    Status status = read(&doc, &store);
    if (status == Status::Unreadable && !QFileInfo::exists(path)) {
        doc.setContent(emptyStore());
        store = doc.firstChildElement(kRoot).firstChildElement(kStore);
        status = Status::Ok;
    }
    if (status != Status::Ok)
        return status;

    const QDomElement old = findListed(store, name);
    if (!old.isNull()) {
        if (!replace)
            return Status::Exists;
        store.removeChild(old);
    }

    QDomElement preset = doc.createElement(kPrefix + name);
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
    return write(doc);
}

PresetFile::Status PresetFile::remove(const QString& name)
{
    QDomDocument doc;
    QDomElement store;
    const Status status = read(&doc, &store);
    if (status != Status::Ok)
        return status;
    if (store.firstChildElement().isNull())
        return Status::NothingSaved;
    const QDomElement e = findListed(store, name);
    if (e.isNull())
        return Status::NotFound;
    store.removeChild(e);
    return write(doc);
}

PresetFile::Status PresetFile::removeAll()
{
    QDomDocument doc;
    QDomElement store;
    const Status status = read(&doc, &store);
    if (status != Status::Ok)
        return status;
    while (!store.firstChild().isNull())
        store.removeChild(store.firstChild());
    return write(doc);
}
