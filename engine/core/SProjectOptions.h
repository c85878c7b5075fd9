#pragma once

// The options of a scene: directories, layers and named parameters. Plain
// data; the object manager keeps the scene's own copy, factories read and
// write the directory of their type there, and a project file stores it.

#include "core/CAny.h"
#include "core/VeskExport.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace Vesk {

struct VESK_EXPORT SProjectOptions {
    static constexpr int LayerCount = 31;

    SProjectOptions() = default;
    // Copies own their parameter entries: the object manager points into the
    // entries of its own options (the object count), which a shared map
    // would move away on its next write.
    SProjectOptions(const SProjectOptions& other) { *this = other; }
    SProjectOptions& operator=(const SProjectOptions& other);

    bool newProject = false;
    QString hostText;
    QString projectDirectory;
    QString projectName;
    QMap<QString, QString> objectDirectories; // by type name
    QMap<QString, SPropertyValue> parameters;
    QVector<QString> resourceDirectories; // "FS:" folder or "ZP:" archive, then the path
    QString layerNames[LayerCount];
    bool layerVisible[LayerCount] = {};
    int layerCount = 0;
};

} // namespace Vesk
