/*
 * Turns the XML text of a batch job into a BatchJobState and, in the same pass, sets the algorithm
 * values on the scene's nodes. lookUpNodes() has to run first, since parsing finds the nodes by
 * parameter id among the pointers stored there. Folders, formats and flags go into the job fields,
 * while param elements travel through applyParam() and setAlgorithmParam() to a setter from the
 * table. A value whose node is absent is logged and skipped, so it does not fail the job.
 */
#include "CBatchJobReader.h"

#include "BatchJobText.h"

#include "algorithms/CAlgorithmAberration.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmCurve.h"
#include "algorithms/CAlgorithmExposure.h"
#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "algorithms/CAlgorithmGlobalContrast.h"
#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/CAlgorithmLensCorrection.h"
#include "algorithms/CAlgorithmLightDark.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QPolygon>
#include <QStringList>

#include <functional>

namespace Vesk {

namespace {

// Decimal; empty or malformed text reads as 0.
int toInt(const QString& text)
{
    // trimmed() allows for spaces and line breaks around the number: " 12 " gives 12. "12.5" and a
    // number too large for an int fail and give 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// The scene names the worker looks up, by parameter id.
const char* lookupName(int id)
{
    // Ids 1 to 5 are values of one node. Id 0 has no setter; its slot is where readToneMapping()
    // finds the node to set the type.
    if (id >= 0 && id <= 5)
        return "AlgorithmToneMapping";
    // An id takes effect only with both a name here and an entry in setterFor(). Ids such as 7 or
    // 12 have a setter but no name, so their slot stays null and a param for them is logged as not
    // found.
    switch (id) {
    case 9:
        return "AlgorithmGlobal_Brightness#0";
    case 10:
        return "AlgorithmGlobal_Contrast#0";
    case 11:
        return "AlgorithmGlobal_Saturation#0";
    case 15:
    case 16:
        return "AlgorithmGlobal_WhiteBlackPoint#0";
    case 18:
    case 19:
        return "AlgorithmColor#0";
    case 32:
        return "Algorithm_Noise#0";
    default:
        return nullptr;
    }
}

// Calls the setter when the node is of the class T; false otherwise.
template <typename T> bool apply(CBaseObject* node, const std::function<void(T*)>& set)
{
    // dynamic_cast of a null pointer gives null, so a missing node and one of another class both
    // end in false.
    T* typed = dynamic_cast<T*>(node);
    if (!typed)
        return false;
    typed->enableWork(false);
    set(typed);
    typed->enableWork(true);
    return true;
}

// One table entry. nodeName serves the log message and, when null, marks an id without a setter;
// the node itself comes from the caller.
struct Setter {
    const char* nodeName;
    std::function<bool(CBaseObject*, const BatchAlgorithmParam&)> apply;
};

// Wraps a member function that takes an int, so that table entries for different classes share one
// type. Setters with another argument need a lambda of their own, as ids 17 and 26 have.
template <typename T> Setter setter(const char* nodeName, void (T::*method)(int))
{
    return {nodeName, [method](CBaseObject* node, const BatchAlgorithmParam& p) {
                return apply<T>(node, [&](T* t) { (t->*method)(p.value); });
            }};
}

// Ids 1 to 32; ids without a node here are ignored.
const Setter* setterFor(int id)
{
    using TM = CAlgorithmToneMapping;
    // The position is the id, so the empty entries must stay: removing number 6 would shift every
    // later setter by one. The table is built once, at the first call.
    static const Setter table[] = {
        /* 0 */ {nullptr, nullptr},
        /* 1 */ setter<TM>("AlgorithmToneMapping", &TM::setLTBStrengthValue),
        /* 2 */ setter<TM>("AlgorithmToneMapping", &TM::setLTBLocalLightingValue),
        /* 3 */ setter<TM>("AlgorithmToneMapping", &TM::setLTEStrengthValue),
        /* 4 */ setter<TM>("AlgorithmToneMapping", &TM::setLTEFillLightValue),
        /* 5 */ setter<TM>("AlgorithmToneMapping", &TM::setFTCStrengthValue),
        /* 6 */ {nullptr, nullptr},
        /* 7 */ setter<CAlgorithmImageEnhance>("Algorithm_ImageEnhance", &CAlgorithmImageEnhance::setValue),
        /* 8 */ setter<CAlgorithmImageBlend>("AlgorithmImage_Blend#0", &CAlgorithmImageBlend::setValue),
        /* 9 */ setter<CAlgorithmGlobalBrightness>("AlgorithmGlobal_Brightness#0", &CAlgorithmGlobalBrightness::setValue),
        /* 10 */ setter<CAlgorithmGlobalContrast>("AlgorithmGlobal_Contrast#0", &CAlgorithmGlobalContrast::setValue),
        /* 11 */ setter<CAlgorithmGlobalSaturation>("AlgorithmGlobal_Saturation#0", &CAlgorithmGlobalSaturation::setValue),
        /* 12 */ setter<CAlgorithmExposure>("AlgorithmGlobal_Exposure#0", &CAlgorithmExposure::setExposureValue),
        /* 13 */ setter<CAlgorithmLightDark>("AlgorithmGlobal_LightDark#0", &CAlgorithmLightDark::setDarkValue),
        /* 14 */ setter<CAlgorithmLightDark>("AlgorithmGlobal_LightDark#0", &CAlgorithmLightDark::setLightValue),
        /* 15 */ setter<CAlgorithmWhiteBlackPoint>("AlgorithmGlobal_WhiteBlackPoint#0", &CAlgorithmWhiteBlackPoint::setWhiteValue),
        /* 16 */ setter<CAlgorithmWhiteBlackPoint>("AlgorithmGlobal_WhiteBlackPoint#0", &CAlgorithmWhiteBlackPoint::setBlackValue),
        /* 17 */ {"AlgorithmGlobal_Curve#0",
                  [](CBaseObject* node, const BatchAlgorithmParam& p) {
                      return apply<CAlgorithmCurve>(node, [&](CAlgorithmCurve* c) { c->setCurveValue(QPolygon(p.points)); });
                  }},
        /* 18 */ setter<CAlgorithmColor>("AlgorithmColor#0", &CAlgorithmColor::setTempValue),
        /* 19 */ setter<CAlgorithmColor>("AlgorithmColor#0", &CAlgorithmColor::setTintValue),
        /* 20 */ {nullptr, nullptr},
        /* 21 */ {nullptr, nullptr},
        /* 22 */ {nullptr, nullptr},
        /* 23 */ {nullptr, nullptr},
        /* 24 */ {nullptr, nullptr},
        /* 25 */ setter<CAlgorithmSmoothAndSharp>("Algorithm_SmoonthSharp#0", &CAlgorithmSmoothAndSharp::setAmountValue),
        /* 26 */ {"Algorithm_SmoonthSharp#0",
                  [](CBaseObject* node, const BatchAlgorithmParam& p) {
                      return apply<CAlgorithmSmoothAndSharp>(
                          node, [&](CAlgorithmSmoothAndSharp* s) { s->setRadiusValue(static_cast<double>(p.value)); });
                  }},
        /* 27 */ setter<CAlgorithmSmoothAndSharp>("Algorithm_SmoonthSharp#0", &CAlgorithmSmoothAndSharp::setThresholdValue),
        /* 28 */ setter<CAlgorithmAberration>("Algorithm_Aberration#0", &CAlgorithmAberration::setRedValue),
        /* 29 */ setter<CAlgorithmAberration>("Algorithm_Aberration#0", &CAlgorithmAberration::setBlueValue),
        /* 30 */ setter<CAlgorithmLensCorrection>("Algorithm_LensCorrection#0", &CAlgorithmLensCorrection::setAmountValue),
        /* 31 */ setter<CAlgorithmLensCorrection>("Algorithm_LensCorrection#0", &CAlgorithmLensCorrection::setMidpointValue),
        /* 32 */ setter<CAlgorithmNoise>("Algorithm_Noise#0", &CAlgorithmNoise::setValue),
    };
    if (id < 1 || id > 32 || !table[id].nodeName)
        return nullptr;
    return &table[id];
}

// A folder of the job text: as it stands when marked exact, else with every
// "<" back to the space it stood for.
QString folderOf(const QDomElement& element)
{
    // Example: "my<photos" becomes "my photos", but stays as it is when the attribute is "1". Only
    // the mark lets a real "<" in a name come through.
    if (element.attribute(QLatin1String(BatchFolderExactAttribute)) == QLatin1String("1"))
        return element.text();
    return element.text().replace(QLatin1Char('<'), QLatin1Char(' '));
}

QString translate(const char* text)
{
    return QCoreApplication::translate("CBatchThread", text);
}

} // namespace

CBatchJobReader::CBatchJobReader(CLog* log) : m_log(log) {}

// Fills the slots by id. Clearing first means a null manager leaves no pointer from an earlier
// scene. Several ids share a name, so the same node can stand in several slots.
void CBatchJobReader::lookUpNodes(CObjectManager* manager)
{
    clearNodes();
    if (!manager)
        return;
    for (int id = 0; id < ParameterCount; ++id) {
        if (const char* name = lookupName(id))
            m_nodes[id] = manager->findObject(QString::fromLatin1(name), 0);
    }
}

// The nodes are not owned here, only forgotten. Afterwards a param is logged as not found instead
// of reaching a stale pointer.
void CBatchJobReader::clearNodes()
{
    m_nodes.fill(nullptr);
}

CBaseObject* CBatchJobReader::node(int id) const
{
    return id >= 0 && id < ParameterCount ? m_nodes[id] : nullptr;
}

// Returns false only for text the XML parser refuses, and the job is then unchanged. Unknown
// elements are passed over. A field whose element is absent keeps the value it came with, so the
// caller has to hand in a job that already holds its defaults.
bool CBatchJobReader::parseJob(const QString& text, BatchJobState& job)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        log(translate("Can not read the batch job: %1 (line %2)").arg(message).arg(line), 3);
        return false;
    }
    // The first element, whatever its name.
    const QDomElement root = document.firstChildElement();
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
            // The formats add up: one element with JPG and another with HDR switch both on.
            // Nothing here switches one off, and other text is ignored.
            const QString format = e.text();
            if (format == QLatin1String("JPG"))
                job.jpegOutput = true;
            else if (format == QLatin1String("HDR"))
                job.hdrOutput = true;
        } else if (name == QLatin1String("ColorSpace")) {
            job.colourSpace = toInt(e.text());
        } else if (name == QLatin1String("Intent")) {
            job.intent = toInt(e.text());
        } else if (name == QLatin1String("quality")) {
            job.quality = toInt(e.text());
        } else if (name == QLatin1String("overWrite")) {
            // Only 1 allows overwriting; a 2 or broken text clears the flag, while alignment and
            // Antighost in readMode() take any number but 0 as on.
            job.overwrite = toInt(e.text()) == 1;
        }
    }
    return true;
}

// Reads the children in document order. A param directly under mode is applied just like one under
// tonemapping or fineTunning, so of two with the same id the later one is set last.
void CBatchJobReader::readMode(const QDomElement& mode, BatchJobState& job)
{
    job.mode = toInt(mode.attribute(QStringLiteral("mode_type")));
    for (QDomElement e = mode.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        if (name == QLatin1String("tonemapping"))
            readToneMapping(e, job);
        else if (name == QLatin1String("compose_number"))
            job.groupSize = toInt(e.text());
        else if (name == QLatin1String("alignment"))
            job.alignment = toInt(e.text()) != 0;
        else if (name == QLatin1String("Antighost"))
            job.antiGhost = toInt(e.text()) != 0;
        else if (name == QLatin1String("param"))
            applyParam(e);
    }
}

void CBatchJobReader::readToneMapping(const QDomElement& toneMapping, BatchJobState& job)
{
    // A missing type reads as 0. With a type of 7 the job would hold 7 while the node keeps the
    // type it had.
    job.toneMappingType = toInt(toneMapping.attribute(QStringLiteral("type")));
    // A type the node has no operator for stays in the job fields only (the
    // node's enumeration holds 0 to 3).
    auto* node = dynamic_cast<CAlgorithmToneMapping*>(m_nodes[0]);
    if (node && job.toneMappingType >= CAlgorithmToneMapping::NONE
        && job.toneMappingType <= CAlgorithmToneMapping::FTC) {
        node->enableWork(false);
        node->setTMOType(static_cast<CAlgorithmToneMapping::EToneMappingType>(job.toneMappingType));
        node->enableWork(true);
    }
    for (QDomElement p = toneMapping.firstChildElement(QStringLiteral("param")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("param")))
        applyParam(p);
}

void CBatchJobReader::applyParam(const QDomElement& element)
{
    BatchAlgorithmParam param;
    param.id = toInt(element.attribute(QStringLiteral("algorithm")));
    // Id 17 is the curve and carries a list of points instead of one number. A missing algorithm
    // attribute gives id 0, which has no setter and is ignored.
    if (param.id == 17) {
        param.points = curvePoints(element.text());
    } else {
        param.value = toInt(element.text());
    }
    setAlgorithmParam(param);
}

QVector<QPoint> CBatchJobReader::curvePoints(const QString& text)
{
    QVector<QPoint> points;
    const QStringList items = text.split(QLatin1Char(','));
    // Takes the numbers in pairs: "0,0,128,140,255" gives (0, 0) and (128, 140), and the 255 left
    // over is dropped. Empty text splits into one item and so gives no points.
    for (int k = 0; k + 1 < items.size(); k += 2)
        points.append(QPoint(toInt(items.at(k)), toInt(items.at(k + 1))));
    return points;
}

void CBatchJobReader::setAlgorithmParam(const BatchAlgorithmParam& param)
{
    if (param.id < -1) {
        log(QStringLiteral("error use CVxServerThread::setAlgorithmParam!"), 1);
        return;
    }
    const Setter* setter = setterFor(param.id);
    if (!setter)
        return;
    // setterFor() has already limited the id to 1 to 32, which keeps this index valid as long as
    // m_nodes has more than 32 slots. A missing or wrong node gives false; that is logged and
    // parsing goes on.
    if (!setter->apply(m_nodes[param.id], param))
        log(translate("Can not find algorithm %1!").arg(QLatin1String(setter->nodeName)), 3);
}

void CBatchJobReader::log(const QString& text, int level)
{
    if (m_log)
        m_log->logMessage(text, static_cast<ELogMessageLevel>(level), 0);
}

} // namespace Vesk
