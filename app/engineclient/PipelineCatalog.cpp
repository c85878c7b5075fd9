/*
 * Builds the table of objects looked up by name in each engine scene and answers queries on it.
 * The table comes from two sources: a hand-written list of rows, and the adjustment parameters,
 * whose nodes are appended where the list lacks them. A stable sort then brings the rows of one
 * settings file together again. The result is built on the first call of entries() and kept for
 * the rest of the program; the other two queries scan it from start to end and return lists of
 * their own.
 */
#include "PipelineCatalog.h"

#include "AdjustmentParameters.h"

#include <algorithm>

namespace Vesk {

namespace {

// Constructed during static initialisation, so entries() must not be called from a static
// initialiser in another source file: this string might not exist yet.
const QString kEntity = QStringLiteral("ImageEntity");

// The node of every adjustment parameter in every pipeline that takes it,
// once per scene, from the catalogue of adjustment parameters.
void addParameterNodes(QVector<PipelineCatalogEntry>* rows)
{
    // Taken before any parameter row is appended, so the hand-written rows alone decide the file
    // order: client.cfg is 0, import.cfg 1, and so on to batch.cfg at 6.
    QStringList order;
    for (const PipelineCatalogEntry& row : *rows)
        if (!order.contains(row.settingsFile))
            order << row.settingsFile;
    for (const AdjustmentParameter& p : AdjustmentParameters::all()) {
        for (Pipeline pipeline : {Pipeline::Live, Pipeline::Save, Pipeline::Batch}) {
            // Null means that this pipeline does not take the parameter, so it gets no row there.
            const char* node = p.node(pipeline);
            if (!node)
                continue;
            // The node name and settings file are asked for per pipeline, but the type is one per
            // parameter: its node must have the same type in every pipeline that takes it.
            const PipelineCatalogEntry row{p.settingsFile(pipeline), QString::fromLatin1(node),
                                           QString::fromLatin1(p.nodeType)};
            // The type is left out of the comparison, so the first row for a file and name wins. A
            // parameter on Rotate#0 of postprocess.cfg, for instance, adds nothing, because the
            // hand-written row is already there and keeps its type. The same test merges several
            // parameters that share one node.
            const bool known = std::any_of(rows->cbegin(), rows->cend(), [&](const PipelineCatalogEntry& r) {
                return r.settingsFile == row.settingsFile && r.objectName == row.objectName;
            });
            if (!known)
                rows->append(row);
        }
    }
    // Grouped by settings file again, the parameter nodes after the others.
    const auto byFile = [&order](const PipelineCatalogEntry& a, const PipelineCatalogEntry& b) {
        // A file without a hand-written row gives -1 and would sort ahead of client.cfg; two such
        // files would tie and their rows stay mixed. A new settings file therefore needs at least
        // one row in makeEntries().
        return order.indexOf(a.settingsFile) < order.indexOf(b.settingsFile);
    };
    // Stability matters: rows of one file compare equal, and only a stable sort keeps the
    // hand-written ones first and the parameter nodes behind them in the order they were appended.
    std::stable_sort(rows->begin(), rows->end(), byFile);
}

// The order of the blocks here becomes the order of settingsFiles(), and so the order in which the
// start-up check visits the engines. Object names repeat between files (OutputImageEntity is in
// several), so a row is identified by file and name together. Name and type may differ, as with
// Algorithm_Save of type AlgorithmSaveImage, and both are compared exactly with what the scene
// holds.
QVector<PipelineCatalogEntry> makeEntries()
{
    // These names are also opened as relative paths by the start-up check, and must be spelled as
    // the adjustment parameters spell them, since rows are matched by exact string.
    const QString import = QStringLiteral("import.cfg");
    const QString tmo = QStringLiteral("tmo.cfg");
    const QString ie = QStringLiteral("ie.cfg");
    const QString postprocess = QStringLiteral("postprocess.cfg");
    const QString save = QStringLiteral("save.cfg");
    const QString client = QStringLiteral("client.cfg");
    const QString batch = QStringLiteral("batch.cfg");
    return {
        // The client's own scene: the entities the workers share, and the
        // resize nodes that derive each small entity from its full-size one.
        {client, QStringLiteral("SourceImageEntity"), kEntity},
        {client, QStringLiteral("SourceImageEntitySmall"), kEntity},
        {client, QStringLiteral("MergeResultImageEntity"), kEntity},
        {client, QStringLiteral("MergeResultImageEntitySmall"), kEntity},
        {client, QStringLiteral("LDRCacheImageEntity"), kEntity},
        {client, QStringLiteral("LDRCacheImageEntitySmall"), kEntity},
        {client, QStringLiteral("ResultImageEntity"), kEntity},
        {client, QStringLiteral("ResultImageEntitySmall"), kEntity},
        {client, QStringLiteral("IEResultImageEntity"), kEntity},
        {client, QStringLiteral("IEResultImageEntitySmall"), kEntity},
        {client, QStringLiteral("IconImageEntity"), kEntity},
        {client, QStringLiteral("HDRIconImageEntity"), kEntity},
        {client, QStringLiteral("AlgorithmResize#0"), QStringLiteral("AlgorithmResize")},
        {client, QStringLiteral("AlgorithmResize#1"), QStringLiteral("AlgorithmResize")},
        {client, QStringLiteral("AlgorithmResize#2"), QStringLiteral("AlgorithmResize")},
        {client, QStringLiteral("AlgorithmResize#3"), QStringLiteral("AlgorithmResize")},
        // Import worker.
        {import, QStringLiteral("InputImageEntity"), kEntity},
        {import, QStringLiteral("OutputImageEntity"), kEntity},
        {import, QStringLiteral("ImageImporter"), QStringLiteral("ImageImporter")},
        {import, QStringLiteral("ImageImporterIcon"), QStringLiteral("ImageImporter")},
        // Tone-mapping worker.
        {tmo, QStringLiteral("SourceImageEntity"), kEntity},
        {tmo, QStringLiteral("MergeResultImageEntity"), kEntity},
        {tmo, QStringLiteral("OutputImageEntity"), kEntity},
        {tmo, QStringLiteral("AlgorithmMerge"), QStringLiteral("AlgorithmMerge")},
        // Enhancement worker.
        {ie, QStringLiteral("InputImageEntity"), kEntity},
        {ie, QStringLiteral("EnhanceImageEntity"), kEntity},
        {ie, QStringLiteral("OutputImageEntity"), kEntity},
        {ie, QStringLiteral("AlgorithmResize#0"), QStringLiteral("AlgorithmResize")},
        // Post-process workers (full size and small preview).
        {postprocess, QStringLiteral("LDRCacheImageEntity"), kEntity},
        {postprocess, QStringLiteral("IEResultImageEntity"), kEntity},
        {postprocess, QStringLiteral("NoiseImageEntity"), kEntity},
        {postprocess, QStringLiteral("BlendImageEntity"), kEntity},
        {postprocess, QStringLiteral("CutResultImageEntity"), kEntity},
        {postprocess, QStringLiteral("WorkingImageEntity"), kEntity},
        {postprocess, QStringLiteral("RotateImageEntity"), kEntity},
        {postprocess, QStringLiteral("OutputImageEntity"), kEntity},
        {postprocess, QStringLiteral("AlgorithmAuto_WhiteBalance#0"), QStringLiteral("AlgorithmAutoWhiteBalance")},
        {postprocess, QStringLiteral("CutROIMaker"), QStringLiteral("ROIMaker")},
        {postprocess, QStringLiteral("MainROIMaker"), QStringLiteral("ROIMaker")},
        {postprocess, QStringLiteral("Rotate#0"), QStringLiteral("Rotate")},
        {postprocess, QStringLiteral("AlgorithmGlobalBegin#0"), QStringLiteral("AlgorithmGlobalBegin")},
        {postprocess, QStringLiteral("AlgorithmGlobalEnd"), QStringLiteral("AlgorithmGlobalEnd")},
        // Save worker.
        {save, QStringLiteral("SourceImageEntity"), kEntity},
        {save, QStringLiteral("MergeResultImageEntity"), kEntity},
        {save, QStringLiteral("ToneMappedImageEntity"), kEntity},
        {save, QStringLiteral("EnhanceImageEntity"), kEntity},
        {save, QStringLiteral("EnhanceResultImageEntity"), kEntity},
        {save, QStringLiteral("BlendImageEntity"), kEntity},
        {save, QStringLiteral("CutImageEntity"), kEntity},
        {save, QStringLiteral("OutputImageEntity"), kEntity},
        {save, QStringLiteral("ImageImporter"), QStringLiteral("ImageImporter")},
        {save, QStringLiteral("AlgorithmMerge"), QStringLiteral("AlgorithmMerge")},
        {save, QStringLiteral("AlgorithmResize#0"), QStringLiteral("AlgorithmResize")},
        {save, QStringLiteral("CutROIMaker"), QStringLiteral("ROIMaker")},
        {save, QStringLiteral("Rotate"), QStringLiteral("Rotate")},
        {save, QStringLiteral("AlgorithmGlobalEnd"), QStringLiteral("AlgorithmGlobalEnd")},
        {save, QStringLiteral("Algorithm_Save"), QStringLiteral("AlgorithmSaveImage")},
        // Batch worker.
        {batch, QStringLiteral("MergeResultImageEntity"), kEntity},
        {batch, QStringLiteral("InputImageEntity"), kEntity},
        {batch, QStringLiteral("LDRCacheImageEntity"), kEntity},
        {batch, QStringLiteral("WorkingImageEntity"), kEntity},
        {batch, QStringLiteral("OutputImageEntity"), kEntity},
        {batch, QStringLiteral("ImageImporter#0"), QStringLiteral("ImageImporter")},
        {batch, QStringLiteral("AlgorithmMerge"), QStringLiteral("AlgorithmMerge")},
        {batch, QStringLiteral("Algorithm_Save#0"), QStringLiteral("AlgorithmSaveImage")},
    };
}

} // namespace

// Returns a reference to the one shared table, which stays valid until the program's statics are
// destroyed.
const QVector<PipelineCatalogEntry>& PipelineCatalog::entries()
{
    // A local static is initialised once, even if two threads make the first call together; the
    // later callers wait for the finished table. Being const, it does not change afterwards.
    static const QVector<PipelineCatalogEntry> rows = [] {
        QVector<PipelineCatalogEntry> all = makeEntries();
        addParameterNodes(&all);
        return all;
    }();
    return rows;
}

QStringList PipelineCatalog::settingsFiles()
{
    // The linear search is enough for a handful of files, and unlike a set it keeps the order of
    // the rows.
    QStringList files;
    for (const PipelineCatalogEntry& entry : entries())
        if (!files.contains(entry.settingsFile))
            files << entry.settingsFile;
    return files;
}

QVector<PipelineCatalogEntry> PipelineCatalog::entriesOf(const QString& settingsFile)
{
    // A name that no row carries, including one that differs only in case, gives an empty list
    // rather than an error.
    QVector<PipelineCatalogEntry> rows;
    for (const PipelineCatalogEntry& entry : entries())
        if (entry.settingsFile == settingsFile)
            rows << entry;
    return rows;
}

} // namespace Vesk
