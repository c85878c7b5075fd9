#pragma once

// Reads a batch job text (BatchJobText.h) into the job fields and applies
// each adjustment parameter at once to its node of the batch pipeline scene,
// so the values hold for every file of the job. The nodes come from a table
// of 41 entries indexed by parameter id, looked up by name in the scene.
//
// Errors: nothing is thrown or returned for a bad parameter; a missing node
// and a bad id are log lines (channel 0) of the engine's log. Text that is
// not XML is logged at level 3 with the parser's message and line, and
// parseJob returns false.
//
// Threads: one reader per worker, used by the worker's thread only (the
// scene belongs to the worker's own engine instance).

#include "BatchAlgorithmParam.h"
#include "BatchJobState.h"

#include <QString>

#include <array>

class QDomElement;

namespace Vesk {

class CBaseObject;
class CLog;
class CObjectManager;

class CBatchJobReader {
public:
    static constexpr int ParameterCount = 41;

    // `log` may be null (nothing is logged).
    explicit CBatchJobReader(CLog* log = nullptr);

    // Fills the table from the scene; entries that are not looked up stay
    // null. A null manager clears it.
    void lookUpNodes(CObjectManager* manager);
    void clearNodes();
    CBaseObject* node(int id) const;

    // Reads `text` into `job` (which keeps what the text leaves out) and
    // applies the parameters. False when the text is not readable XML.
    bool parseJob(const QString& text, BatchJobState& job);

    void setAlgorithmParam(const BatchAlgorithmParam& param);

    // The tone curve's text: integers separated by "," (an empty or
    // unreadable item reads 0), x and y alternating; an odd last item is
    // dropped.
    static QVector<QPoint> curvePoints(const QString& text);

private:
    void readMode(const QDomElement& mode, BatchJobState& job);
    void readToneMapping(const QDomElement& toneMapping, BatchJobState& job);
    void applyParam(const QDomElement& param);
    void log(const QString& text, int level);

    CLog* m_log;
    std::array<CBaseObject*, ParameterCount> m_nodes{};
};

} // namespace Vesk
