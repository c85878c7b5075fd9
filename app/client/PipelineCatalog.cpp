#include "PipelineCatalog.h"

namespace Vesk {

namespace {

const QString kEntity = QStringLiteral("ImageEntity");

QVector<PipelineCatalogEntry> makeEntries()
{
    const QString import = QStringLiteral("import.cfg");
    const QString tmo = QStringLiteral("tmo.cfg");
    const QString ie = QStringLiteral("ie.cfg");
    return {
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
        {tmo, QStringLiteral("AlgorithmToneMapping"), QStringLiteral("AlgorithmToneMapping")},
        // Enhancement worker.
        {ie, QStringLiteral("InputImageEntity"), kEntity},
        {ie, QStringLiteral("EnhanceImageEntity"), kEntity},
        {ie, QStringLiteral("OutputImageEntity"), kEntity},
        {ie, QStringLiteral("Algorithm_ImageEnhance"), QStringLiteral("AlgorithmImageEnhance")},
        {ie, QStringLiteral("AlgorithmResize#0"), QStringLiteral("AlgorithmResize")},
    };
}

} // namespace

const QVector<PipelineCatalogEntry>& PipelineCatalog::entries()
{
    static const QVector<PipelineCatalogEntry> rows = makeEntries();
    return rows;
}

QStringList PipelineCatalog::settingsFiles()
{
    QStringList files;
    for (const PipelineCatalogEntry& entry : entries())
        if (!files.contains(entry.settingsFile))
            files << entry.settingsFile;
    return files;
}

QVector<PipelineCatalogEntry> PipelineCatalog::entriesOf(const QString& settingsFile)
{
    QVector<PipelineCatalogEntry> rows;
    for (const PipelineCatalogEntry& entry : entries())
        if (entry.settingsFile == settingsFile)
            rows << entry;
    return rows;
}

} // namespace Vesk
