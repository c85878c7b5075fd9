#pragma once

// Estimates the temperature and tint of the source picture's light. Node type
// "AlgorithmAutoWhiteBalance" (object type 18); new nodes are named AlgorithmAuto_WhiteBalance#n.
// Records nothing in the adjustment context: the host reads the estimate. Holds the source
// entity's lock for the estimate. A failed run keeps the previous estimate and reports
// AE_MISSING_IMAGE (no picture), AE_UNUSABLE_IMAGE (not three 8-bit or 16-bit channels) or
// AE_OPERATION_FAILED (no pixel below the clipping level); the work chain runs on in every case.
// Properties, in this order: source_name. The frame, the error convention and the threads:
// CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmAutoWhiteBalanceFactory;

class VESK_EXPORT CAlgorithmAutoWhiteBalance : public CAlgorithmNode {
    friend class CAlgorithmAutoWhiteBalanceFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // The last estimate on the control scales (temperature 4500 and tint 550
    // neutral), not clamped to their ends: a light below 3000 K gives a
    // negative temperature, a strong green or magenta cast a tint below 0 or
    // above 1100 (WhiteBalance.h has the ends). 0 until a run has estimated.
    // No setters.
    int getTempValue() const;
    int getTintValue() const;

protected:
    CAlgorithmAutoWhiteBalance(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmAutoWhiteBalance() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    int m_estimatedTemp = 0;
    int m_estimatedTint = 0;
};

} // namespace Vesk
