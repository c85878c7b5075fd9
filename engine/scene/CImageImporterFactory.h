#pragma once

// The factory of image importers (type "ImageImporter", object type 15): the
// fifteen import properties and the "init" name ImageImporter#n.
//
// The factory also stands for its engine instance's log as the process-wide
// import log (the receiver of import progress and conversion errors): its
// constructor installs that log when no import log is set yet, importers make
// it current for their runs, and the destructor removes it again when this
// factory installed it, so the process never keeps the log of a dead instance.
// Not thread-safe apart from that: a factory belongs to one engine instance.

#include "core/CNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CImageImporterFactory : public CNodeFactory {
public:
    static constexpr unsigned int ObjectType = 15;

    CImageImporterFactory(CBase* base, void* param);
    ~CImageImporterFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;

    // Makes this engine instance's log the process-wide import log.
    void makeImportLogCurrent();
};

} // namespace Vesk
