/*
 * Gives derived serializers neutral defaults, so one that supports a single direction can leave
 * the other unoverridden and a call to it reads as cancelled, not as a failure.
 */
#include "scene/CBaseSerializer.h"

namespace Vesk {

CBaseSerializer::CBaseSerializer(CBase* base, const QString& name, unsigned int flags)
    : CVeskElement(base)
    , m_name(name)
    , m_flags(flags)
{
}

CBaseSerializer::~CBaseSerializer() = default;

bool CBaseSerializer::requiresTerminateScene() { return false; }
int CBaseSerializer::exportData(bool) { return SCF_CANCELLED; }
int CBaseSerializer::importData(QString, bool) { return SCF_CANCELLED; }

QString CBaseSerializer::getErrorString(int result)
{
    // SCF_SUCCESS (1) has no case of its own: it falls to the default, so a new error code without
    // a case here would read as success.
    switch (result) {
    case SCF_CANCELLED: return QStringLiteral("Operation Cancelled");
    case SCF_UNKNOWN_ERROR: return QStringLiteral("Unknown Error");
    case SCF_FILE_ERROR: return QStringLiteral("File I/O Error");
    case SCF_PARSE_ERROR: return QStringLiteral("Error Parsing File");
    case SCF_OGRE_ERROR: return QStringLiteral("OGRE Related Error");
    case SCF_VERSION_ERROR: return QStringLiteral("This File Version is not Supported");
    default: return QStringLiteral("Success");
    }
}

} // namespace Vesk
