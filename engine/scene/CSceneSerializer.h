#pragma once

// The project-file serializer: reads a ".vesk" file into the object manager's
// scene and writes the scene back. The file is UTF-8 XML, root VESK_PROJECT
// (version 1): the project options, then one Object block per serializable
// object, parents before their children.
//
// The object manager makes one for each load and save; it holds nothing
// between calls. Errors are ESceneFileResult values with a log line where
// the cause is worth telling. Not thread-safe.

#include "core/VeskExport.h"
#include "scene/CBaseSerializer.h"

#include <QDomElement>
#include <QString>

class QTextStream;

namespace Vesk {

class CBaseObject;
class CObjectManager;
class CShellSystem;

class VESK_EXPORT CSceneSerializer : public CBaseSerializer {
public:
    explicit CSceneSerializer(CBase* base);
    ~CSceneSerializer() override;

    bool requiresTerminateScene() override;
    // Saves to the project's own path, or (saveAs) to one the host names,
    // then reloads from there.
    int exportData(bool saveAs) override;
    // An empty path asks the host. Only the suffix "vesk" is read.
    int importData(QString path, bool flag) override;

protected:
    int importVesk(QString path, bool flag);
    // Files older than version 1 are not read.
    int importVeskOldVersion(QDomElement root);
    // Writes the whole file; an existing file is replaced only once the new
    // one is complete.
    int exportData(const QString& path, bool flag);
    void saveObject(QTextStream& stream, CBaseObject* object, bool flag);

private:
    CObjectManager* manager() const;
    void logLine(const QString& text) const;
    void closeProgress() const;

    CShellSystem* m_shell = nullptr; // not owned
};

} // namespace Vesk
