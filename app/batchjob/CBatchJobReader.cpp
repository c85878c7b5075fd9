/*
 * Turns the XML of a batch job into BatchJobState fields and pushes each adjustment straight into
 * a node of the batch scene. parseJob walks the root's children in document order and hands the
 * mode element to readMode, which hands tone mapping to readToneMapping. Every param element ends
 * in applyParam and then setAlgorithmParam, which finds the node in m_nodes. lookUpNodes therefore
 * has to run before parseJob, and clearNodes before the scene goes, because the table holds plain
 * pointers into it. Where the same setting occurs twice, the later element wins.
 */
#include "CBatchJobReader.h"

#include "AdjustmentParameters.h"
#include "BatchJobText.h"

#include "algorithms/CAlgorithmToneMapping.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QPolygon>
#include <QStringList>

namespace Vesk {

namespace {

// Decimal; empty or malformed text reads as 0.
int readInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// The parameter of an id that a job may set: 1 to 32 with a row in the
// catalogue, but the panel's red, green and blue (the tone-mapping type comes
// from the tonemapping element only).
const AdjustmentParameter* jobParameter(int id)
{
    const AdjustmentParameter* p = AdjustmentParameters::find(id);
    if (!p || id < 1 || id > 32 || p->stage == ParameterStage::PanelOnly)
        return nullptr;
    return p;
}

// The node a missing-node message names: the batch scene's, or for a step
// that scene does not have, the node the screen uses.
const char* messageName(const AdjustmentParameter& p)
{
    return p.batchNode ? p.batchNode : p.liveNode;
}

// A folder of the job text: as it stands when marked exact, else with every
// "<" back to the space it stood for.
QString folderOf(const QDomElement& element)
{
    if (element.attribute(QLatin1String(BatchFolderExactAttribute)) == QLatin1String("1"))
        return element.text();
    return element.text().replace(QLatin1Char('<'), QLatin1Char(' '));
}

// The context is a fixed string and not this class's name; translations are looked up under it, so
// changing it here alone would lose them.
QString translate(const char* text)
{
    return QCoreApplication::translate("CBatchThread", text);
}

} // namespace

CBatchJobReader::CBatchJobReader(CLog* log) : m_log(log) {}

void CBatchJobReader::lookUpNodes(CObjectManager* manager)
{
    // Cleared first, so that no pointer from an earlier scene survives, whether the manager is
    // null or a row is skipped below.
    clearNodes();
    if (!manager)
        return;
    for (const AdjustmentParameter& p : AdjustmentParameters::all()) {
        const int id = toInt(p.id);
        // Rows without a batch node keep their null entry, and the bound keeps an id of 41 or more
        // from writing past the table.
        if (p.batchNode && id < ParameterCount)
            m_nodes[size_t(id)] = manager->findObject(QString::fromLatin1(p.batchNode), 0);
    }
}

void CBatchJobReader::clearNodes()
{
    m_nodes.fill(nullptr);
}

CBaseObject* CBatchJobReader::node(int id) const
{
    // An id outside 0 to 40 gives null, the same answer as a node that was not found, so callers
    // need only one test.
    return id >= 0 && id < ParameterCount ? m_nodes[id] : nullptr;
}

bool CBatchJobReader::parseJob(const QString& text, BatchJobState& job)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // Parsing comes before any field is written, so a text that is not XML leaves both the job and
    // the nodes as they were.
    if (!document.setContent(text, &message, &line, &column)) {
        log(translate("Can not read the batch job: %1 (line %2)").arg(message).arg(line), 3);
        return false;
    }
    // The first element, whatever its name.
    const QDomElement root = document.firstChildElement();
    // Elements with other names are skipped silently. Parameters reach their nodes during this
    // walk, not after it.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        if (name == QLatin1String("mode")) {
            readMode(e, job);
        } else if (name == QLatin1String("imageInputPath")) {
            job.inputFolder = folderOf(e);
        } else if (name == QLatin1String("imageOutputPath")) {
            job.outputFolder = folderOf(e);
        } else if (name == QLatin1String("fineTunning")) {
            for (QDomElement p = e.firstChildElement(QStringLiteral("param")); !p.isNull();
                 p = p.nextSiblingElement(QStringLiteral("param")))
                applyParam(p);
        } else if (name == QLatin1String("OutputFormat")) {
            const QString format = e.text();
            // The flags are only raised here, never lowered: one element with JPG and another with
            // HDR turn both on, and any other text changes neither. The caller has to pass a job
            // whose flags start out as wanted.
            if (format == QLatin1String("JPG"))
                job.jpegOutput = true;
            else if (format == QLatin1String("HDR"))
                job.hdrOutput = true;
        } else if (name == QLatin1String("ColorSpace")) {
            job.colourSpace = readInt(e.text());
        } else if (name == QLatin1String("Intent")) {
            job.intent = readInt(e.text());
        } else if (name == QLatin1String("quality")) {
            job.quality = readInt(e.text());
        } else if (name == QLatin1String("overWrite")) {
            // Only 1 turns this on, while alignment and Antighost in readMode accept any non-zero
            // number: a 2 means off here and on there.
            job.overwrite = readInt(e.text()) == 1;
        }
    }
    return true;
}

void CBatchJobReader::readMode(const QDomElement& mode, BatchJobState& job)
{
    // Assigned even when the attribute is missing, in which case the mode becomes 0 instead of
    // keeping its earlier value.
    job.mode = readInt(mode.attribute(QStringLiteral("mode_type")));
    for (QDomElement e = mode.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        if (name == QLatin1String("tonemapping"))
            readToneMapping(e, job);
        else if (name == QLatin1String("compose_number"))
            job.groupSize = readInt(e.text());
        else if (name == QLatin1String("alignment"))
            job.alignment = readInt(e.text()) != 0;
        else if (name == QLatin1String("Antighost"))
            job.antiGhost = readInt(e.text()) != 0;
        else if (name == QLatin1String("param"))
            applyParam(e);
    }
}

void CBatchJobReader::readToneMapping(const QDomElement& toneMapping, BatchJobState& job)
{
    job.toneMappingType = readInt(toneMapping.attribute(QStringLiteral("type")));
    // A type the node has no operator for stays in the job fields only (the
    // node's enumeration holds 0 to 3).
    auto* node = dynamic_cast<CAlgorithmToneMapping*>(this->node(toInt(AlgorithmParameterId::ToneMappingType)));
    if (node && job.toneMappingType >= CAlgorithmToneMapping::NONE
        && job.toneMappingType <= CAlgorithmToneMapping::FTC) {
        // The type changes while work is off. An exit added between these calls would leave the
        // node switched off for the files that follow.
        node->enableWork(false);
        node->setTMOType(static_cast<CAlgorithmToneMapping::EToneMappingType>(job.toneMappingType));
        node->enableWork(true);
    }
    // Applied after the type, so the node already has its operator when the parameters arrive.
    for (QDomElement p = toneMapping.firstChildElement(QStringLiteral("param")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("param")))
        applyParam(p);
}

void CBatchJobReader::applyParam(const QDomElement& element)
{
    BatchAlgorithmParam param;
    param.id = readInt(element.attribute(QStringLiteral("algorithm")));
    // The id decides how the text is read: the tone curve takes a list of points, every other id a
    // single integer. The member that is not filled keeps its default.
    if (param.id == toInt(AlgorithmParameterId::ToneCurve)) {
        param.points = curvePoints(element.text());
    } else {
        param.value = readInt(element.text());
    }
    setAlgorithmParam(param);
}

QVector<QPoint> CBatchJobReader::curvePoints(const QString& text)
{
    QVector<QPoint> points;
    const QStringList items = text.split(QLatin1Char(','));
    // The bound asks for a complete pair: "0,0,128,140,255" has five items and gives (0,0) and
    // (128,140). Empty text splits into one empty item and gives no points.
    for (int k = 0; k + 1 < items.size(); k += 2)
        points.append(QPoint(readInt(items.at(k)), readInt(items.at(k + 1))));
    return points;
}

void CBatchJobReader::setAlgorithmParam(const BatchAlgorithmParam& param)
{
    // Only ids below -1 are logged. For example, -5 writes the line, while -1, 0 and 33 are turned
    // away by jobParameter without a word.
    if (param.id < -1) {
        log(QStringLiteral("error use CVxServerThread::setAlgorithmParam!"), 1);
        return;
    }
    const AdjustmentParameter* parameter = jobParameter(param.id);
    if (!parameter)
        return;
    ParameterValue value;
    value.value = param.value;
    value.points = QPolygon(param.points);
    // A false result is reported as a missing node, and the job goes on with its next parameter.
    if (!AdjustmentParameters::store(*parameter, node(param.id), value))
        log(translate("Can not find algorithm %1!").arg(QLatin1String(messageName(*parameter))), 3);
}

void CBatchJobReader::log(const QString& text, int level)
{
    if (m_log)
        m_log->logMessage(text, static_cast<ELogMessageLevel>(level), 0);
}

} // namespace Vesk
