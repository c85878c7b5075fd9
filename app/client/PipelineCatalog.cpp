/*
 * Lists which named objects belong to which scene settings file, and of what kind each one is.
 * makeEntries builds the rows once, entries() keeps them for the life of the program, and the two
 * queries filter that one table. An object name alone does not identify a row, since
 * OutputImageEntity occurs in six of the seven scenes; the settings file and the name together do.
 * Row order is part of the result, because both queries return their answers in table order.
 */
#include "PipelineCatalog.h"

namespace Vesk {

namespace {

// Shared by all image entity rows, so the kind is spelled in one place. It has to be constructed
// before the first call of entries(), so that call must not come from the static initialisation of
// another file.
const QString kEntity = QStringLiteral("ImageEntity");

// Builds all 95 rows by value: 16 for the client, 4 for import, 5 for tone mapping, 5 for
// enhancement, 27 for post-processing, 23 for saving and 15 for the batch. It is meant to run
// once, from entries(); a direct call would build a second table.
QVector<PipelineCatalogEntry> makeEntries()
{
    // Each file name is written once and shared by its rows. This matters because the queries
    // compare the names exactly: a misspelling in a single row would show up as an additional
    // scene. The order of these constants has no effect on settingsFiles(), which follows the
    // rows.
    const QString import = QStringLiteral("import.cfg");
    const QString tmo = QStringLiteral("tmo.cfg");
    const QString ie = QStringLiteral("ie.cfg");
    const QString postprocess = QStringLiteral("postprocess.cfg");
    const QString save = QStringLiteral("save.cfg");
    const QString client = QStringLiteral("client.cfg");
    const QString batch = QStringLiteral("batch.cfg");
    // Each row gives the settings file, the object's name in that scene and its kind. Name and
    // kind are separate because they often differ: ImageImporter and ImageImporterIcon are both of
    // kind ImageImporter, and Algorithm_Noise#0 is of kind AlgorithmNoise. Spellings must be kept
    // as they are, including the underscores and SmoonthSharp. The "#0" endings also vary by
    // scene: the post-process scene has AlgorithmColor#0 where the save scene has AlgorithmColor,
    // so a name cannot be carried from one scene to another unchecked. A new row belongs in the
    // block of its file, with a name that block does not hold yet.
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
        {tmo, QStringLiteral("AlgorithmToneMapping"), QStringLiteral("AlgorithmToneMapping")},
        // Enhancement worker.
        {ie, QStringLiteral("InputImageEntity"), kEntity},
        {ie, QStringLiteral("EnhanceImageEntity"), kEntity},
        {ie, QStringLiteral("OutputImageEntity"), kEntity},
        {ie, QStringLiteral("Algorithm_ImageEnhance"), QStringLiteral("AlgorithmImageEnhance")},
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
        {postprocess, QStringLiteral("Algorithm_Noise#0"), QStringLiteral("AlgorithmNoise")},
        {postprocess, QStringLiteral("AlgorithmImage_Blend#0"), QStringLiteral("AlgorithmImageBlend")},
        {postprocess, QStringLiteral("CutROIMaker"), QStringLiteral("ROIMaker")},
        {postprocess, QStringLiteral("MainROIMaker"), QStringLiteral("ROIMaker")},
        {postprocess, QStringLiteral("Rotate#0"), QStringLiteral("Rotate")},
        {postprocess, QStringLiteral("AlgorithmGlobalBegin#0"), QStringLiteral("AlgorithmGlobalBegin")},
        {postprocess, QStringLiteral("AlgorithmGlobal_Exposure#0"), QStringLiteral("AlgorithmExposure")},
        {postprocess, QStringLiteral("AlgorithmGlobal_Brightness#0"), QStringLiteral("AlgorithmGlobalBrightness")},
        {postprocess, QStringLiteral("AlgorithmGlobal_Contrast#0"), QStringLiteral("AlgorithmGlobalContrast")},
        {postprocess, QStringLiteral("AlgorithmGlobal_LightDark#0"), QStringLiteral("AlgorithmLightDark")},
        {postprocess, QStringLiteral("AlgorithmGlobal_WhiteBlackPoint#0"), QStringLiteral("AlgorithmWhiteBlackPoint")},
        {postprocess, QStringLiteral("AlgorithmGlobal_Curve#0"), QStringLiteral("AlgorithmCurve")},
        {postprocess, QStringLiteral("AlgorithmGlobal_Saturation#0"), QStringLiteral("AlgorithmGlobalSaturation")},
        {postprocess, QStringLiteral("AlgorithmColor#0"), QStringLiteral("AlgorithmColor")},
        {postprocess, QStringLiteral("Algorithm_LensCorrection#0"), QStringLiteral("AlgorithmLensCorrection")},
        {postprocess, QStringLiteral("Algorithm_Aberration#0"), QStringLiteral("AlgorithmAberration")},
        {postprocess, QStringLiteral("AlgorithmGlobalEnd"), QStringLiteral("AlgorithmGlobalEnd")},
        {postprocess, QStringLiteral("Algorithm_SmoonthSharp#0"), QStringLiteral("AlgorithmSmoothAndSharp")},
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
        // Batch worker.
        {batch, QStringLiteral("MergeResultImageEntity"), kEntity},
        {batch, QStringLiteral("InputImageEntity"), kEntity},
        {batch, QStringLiteral("LDRCacheImageEntity"), kEntity},
        {batch, QStringLiteral("WorkingImageEntity"), kEntity},
        {batch, QStringLiteral("OutputImageEntity"), kEntity},
        {batch, QStringLiteral("ImageImporter#0"), QStringLiteral("ImageImporter")},
        {batch, QStringLiteral("AlgorithmMerge"), QStringLiteral("AlgorithmMerge")},
        {batch, QStringLiteral("AlgorithmToneMapping"), QStringLiteral("AlgorithmToneMapping")},
        {batch, QStringLiteral("Algorithm_Noise#0"), QStringLiteral("AlgorithmNoise")},
        {batch, QStringLiteral("AlgorithmGlobal_Brightness#0"), QStringLiteral("AlgorithmGlobalBrightness")},
        {batch, QStringLiteral("AlgorithmGlobal_Contrast#0"), QStringLiteral("AlgorithmGlobalContrast")},
        {batch, QStringLiteral("AlgorithmGlobal_Saturation#0"), QStringLiteral("AlgorithmGlobalSaturation")},
        {batch, QStringLiteral("AlgorithmGlobal_WhiteBlackPoint#0"), QStringLiteral("AlgorithmWhiteBlackPoint")},
        {batch, QStringLiteral("AlgorithmColor#0"), QStringLiteral("AlgorithmColor")},
        {batch, QStringLiteral("Algorithm_Save#0"), QStringLiteral("AlgorithmSaveImage")},
    };
}

} // namespace

// Returns a reference to the one shared table, which stays valid until the program shuts down.
// Callers that need to change rows have to take a copy.
const QVector<PipelineCatalogEntry>& PipelineCatalog::entries()
{
    // Built on the first call. The language guarantees that this initialisation happens once even
    // when several threads arrive together, and the table is constant afterwards, so reading needs
    // no lock.
    static const QVector<PipelineCatalogEntry> rows = makeEntries();
    return rows;
}

// Gives each settings file once, in the order of its first row: client, import, tmo, ie,
// postprocess, save, batch. Moving a block of rows in makeEntries therefore changes this order for
// the callers.
QStringList PipelineCatalog::settingsFiles()
{
    QStringList files;
    // The search through the names found so far is linear, but the list never grows beyond seven.
    // It also keeps the result free of duplicates if the rows of one file are not adjacent.
    for (const PipelineCatalogEntry& entry : entries())
        if (!files.contains(entry.settingsFile))
            files << entry.settingsFile;
    return files;
}

// Copies out the rows of one scene in table order. For "import.cfg" that is four rows: the two
// entities, then ImageImporter and ImageImporterIcon.
QVector<PipelineCatalogEntry> PipelineCatalog::entriesOf(const QString& settingsFile)
{
    QVector<PipelineCatalogEntry> rows;
    // The comparison is case-sensitive and takes the bare file name, so "Import.cfg" or a name
    // with a folder in front matches nothing.
    for (const PipelineCatalogEntry& entry : entries())
        if (entry.settingsFile == settingsFile)
            rows << entry;
    // An unknown or empty name gives an empty list and no error, so a caller that needs the scene
    // to exist has to test for that.
    return rows;
}

} // namespace Vesk
