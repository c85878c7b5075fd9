#pragma once

// The base of scene serializers: the engine's own project-file serializer
// (CSceneSerializer) and those that plug-ins register with the object
// manager. A serializer has a name, a type id given at registration, and
// flags saying whether it can export and import. Not thread-safe: it works
// for the one thread that uses its engine instance.

#include "core/CVeskElement.h"
#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CBase;

// What a load or save ends with. The engine's own serializer never gives
// -1 or -4; plug-in serializers may.
enum ESceneFileResult {
    SCF_SUCCESS = 1,
    SCF_CANCELLED = 0,
    SCF_UNKNOWN_ERROR = -1,
    SCF_FILE_ERROR = -2,
    SCF_PARSE_ERROR = -3,
    SCF_OGRE_ERROR = -4,
    SCF_VERSION_ERROR = -5
};

class VESK_EXPORT CBaseSerializer : public CVeskElement {
public:
    static constexpr unsigned int CanExport = 1;
    static constexpr unsigned int CanImport = 2;

    CBaseSerializer(CBase* base, const QString& name, unsigned int flags);
    CBaseSerializer(const CBaseSerializer&) = default;
    CBaseSerializer& operator=(const CBaseSerializer&) = default;
    ~CBaseSerializer() override;

    virtual bool requiresTerminateScene();
    // Both return an ESceneFileResult; the base does nothing and answers 0.
    virtual int exportData(bool saveAs);
    virtual int importData(QString path, bool flag);

    const QString& getTypeString() const { return m_name; }
    unsigned int getTypeID() const { return m_typeId; }
    void setTypeID(unsigned int id) { m_typeId = id; }
    bool canExport() const { return (m_flags & CanExport) != 0; }
    bool canImport() const { return (m_flags & CanImport) != 0; }

    // The text of a result; a value outside -5 to 0 reads "Success".
    static QString getErrorString(int result);

protected:
    QString m_name;
    unsigned int m_typeId = 0;
    unsigned int m_flags;
};

} // namespace Vesk
