#pragma once

// What the program looks up in the scenes of its engine instances: for each
// settings file, every object name the client or a worker finds by name and
// the type (factory type name) that object must have. The scene tests and the
// start-up check read it; each worker's rows are added with the worker.

#include <QString>
#include <QStringList>
#include <QVector>

namespace Vesk {

struct PipelineCatalogEntry {
    QString settingsFile; // "import.cfg"
    QString objectName;   // "ImageImporter"
    QString typeName;     // "ImageImporter"
};

class PipelineCatalog {
public:
    // Every row, grouped by settings file.
    static const QVector<PipelineCatalogEntry>& entries();
    // The settings files named by the rows, in order of first appearance.
    static QStringList settingsFiles();
    // The rows of one settings file.
    static QVector<PipelineCatalogEntry> entriesOf(const QString& settingsFile);
};

} // namespace Vesk
