#include "PipelineCatalog.h"

namespace Vesk {

namespace {

const QString kEntity = QStringLiteral("ImageEntity");

QVector<PipelineCatalogEntry> makeEntries()
{
    const QString import = QStringLiteral("import.cfg");
    const QString tmo = QStringLiteral("tmo.cfg");
    const QString ie = QStringLiteral("ie.cfg");
    const QString save = QStringLiteral("save.cfg");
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
        // Save worker.
        {save, QStringLiteral("SourceImageEntity"), kEntity},
        {save, QStringLiteral("MergeResultImageEntity"), kEntity},
        {save, QStringLiteral("CutImageEntity"), kEntity},
        {save, QStringLiteral("OutputImageEntity"), kEntity},
        {save, QStringLiteral("ImageImporter"), QStringLiteral("ImageImporter")},
        {save, QStringLiteral("AlgorithmMerge"), QStringLiteral("AlgorithmMerge")},
        {save, QStringLiteral("AlgorithmToneMapping"), QStringLiteral("AlgorithmToneMapping")},
        {save, QStringLiteral("CutROIMaker"), QStringLiteral("ROIMaker")},
        {save, QStringLiteral("AlgorithmGlobal_Exposure"), QStringLiteral("AlgorithmExposure")},
        {save, QStringLiteral("AlgorithmGlobal_Brightness"), QStringLiteral("AlgorithmGlobalBrightness")},
        {save, QStringLiteral("AlgorithmGlobal_Contrast"), QStringLiteral("AlgorithmGlobalContrast")},
        {save, QStringLiteral("AlgorithmGlobal_LightDark"), QStringLiteral("AlgorithmLightDark")},
        {save, QStringLiteral("AlgorithmGlobal_WhiteBlackPoint"), QStringLiteral("AlgorithmWhiteBlackPoint")},
        {save, QStringLiteral("AlgorithmGlobal_Curve"), QStringLiteral("AlgorithmCurve")},
        {save, QStringLiteral("AlgorithmGlobal_Saturation"), QStringLiteral("AlgorithmGlobalSaturation")},
        {save, QStringLiteral("AlgorithmColor"), QStringLiteral("AlgorithmColor")},
        {save, QStringLiteral("Algorithm_LensCorrection"), QStringLiteral("AlgorithmLensCorrection")},
        {save, QStringLiteral("Algorithm_Aberration"), QStringLiteral("AlgorithmAberration")},
        {save, QStringLiteral("Algorithm_Noise"), QStringLiteral("AlgorithmNoise")},
        {save, QStringLiteral("Rotate"), QStringLiteral("Rotate")},
        {save, QStringLiteral("AlgorithmGlobalEnd"), QStringLiteral("AlgorithmGlobalEnd")},
        {save, QStringLiteral("Algorithm_SmoonthSharp"), QStringLiteral("AlgorithmSmoothAndSharp")},
        {save, QStringLiteral("Algorithm_Save"), QStringLiteral("AlgorithmSaveImage")},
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
