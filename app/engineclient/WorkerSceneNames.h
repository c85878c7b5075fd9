#pragma once

// Names of the scene objects that several workers find by name in their
// engine instance's scene. Each worker's own objects (and its settings file)
// stay with the worker; PipelineCatalog lists them all with their types.

#include <QString>

namespace Vesk {

inline const QString kInputEntity = QStringLiteral("InputImageEntity");
inline const QString kSourceEntity = QStringLiteral("SourceImageEntity");
inline const QString kMergeResultEntity = QStringLiteral("MergeResultImageEntity");
inline const QString kOutputEntity = QStringLiteral("OutputImageEntity");
inline const QString kImporter = QStringLiteral("ImageImporter");
inline const QString kMerge = QStringLiteral("AlgorithmMerge");
inline const QString kGlobalEnd = QStringLiteral("AlgorithmGlobalEnd");

} // namespace Vesk
