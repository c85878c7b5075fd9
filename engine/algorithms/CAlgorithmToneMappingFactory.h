#pragma once

// The factory of CAlgorithmToneMapping nodes: type "AlgorithmToneMapping", display name "AGTOM",
// object type 26, icon "images/tsm.svg"; new nodes are named AlgorithmToneMapping#n. It loads
// the operators' library Quillet ("Quillet.dll": libQuillet.so in the engine's folder) once, when
// the engine registers its factories, and finds its two entries; a missing library or entry is
// logged by the library manager and leaves the entry null. Not thread-safe: a factory belongs to
// one engine instance (the entries it hands out may be called from any thread).

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

struct TMOParamBlock; // libs/include/TMOParamBlock.h

namespace Vesk {

class CDynLib;

class VESK_EXPORT CAlgorithmToneMappingFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmToneMappingFactory(CBase* base, void* param);
    ~CAlgorithmToneMappingFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;

    // The options of tom_type: "NONE" 0, "LTB" 1, "LTE" 2, "FTC" 3.
    const QVector<SPropertyOption>& getToneMappingTypeOptions() const { return m_typeOptions; }

    // Quillet's entries (the signatures of TMOXDllFunc and TMOBestGuessOffsetFunc); null when
    // the library or the entry is missing.
    using TMOFunc = int (*)(TMOParamBlock* block, void (*progress)(int percent));
    using BestGuessOffsetFunc = float (*)(double midTonePercent, float* key, float maxLuminance,
                                          float minLuminance, int width, int height, int reserved1,
                                          int reserved2, int reserved3, float* luminance);
    TMOFunc getTMOFunc() const { return m_tmo; }
    BestGuessOffsetFunc getBestGuessOffsetFunc() const { return m_bestGuessOffset; }
    // The name the library was loaded under ("Quillet.dll").
    const QString& getLibraryName() const { return m_libraryName; }

private:
    QVector<SPropertyOption> m_typeOptions; // the tom_type definition points here
    CDynLib* m_library = nullptr; // the library manager's wrapper
    QString m_libraryName; // the name it was loaded under
    TMOFunc m_tmo = nullptr;
    BestGuessOffsetFunc m_bestGuessOffset = nullptr;
};

} // namespace Vesk
