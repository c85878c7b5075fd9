#pragma once

// Merges the source entity's exposures into one planar HDR picture in the target entity. Node type
// "AlgorithmMerge" (object type 29); new nodes are named AlgorithmMerge#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"
#include "scene/tomParam.h"

#include <vector>

namespace cv {
class Mat;
}

namespace Vesk {

class CAlgorithmMergeFactory;

class VESK_EXPORT CAlgorithmMerge : public CAlgorithmNode {
    friend class CAlgorithmMergeFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // Plain members: storing them runs nothing.
    // Align the exposures before merging.
    void setAlignment(bool alignment);
    bool isAlignment() const { return m_alignment; }
    // Reduce ghosts before merging.
    void setAntiGhost(bool antiGhost);
    bool isAntiGhost() const { return m_antiGhost; }
    // Set by the program's save worker; the work never reads it.
    void setIsSaveHDR(bool save);
    bool isSaveHDR() const { return m_saveHDR; }

    // The luminance description of the last merge: the five values and the
    // node's own table (not copied; valid until the next merge or the node's
    // end).
    void getTomParam(tomParam* out) const;

    // Log channels: the merge's progress, and the start of ghost reduction
    // (the text "0").
    static constexpr int MergeProgressChannel = 9;
    static constexpr int GhostNoticeChannel = 8;
    // The merge module's progress hook: the percentage on channel 9 through
    // the running thread's progress log (ProgressLog), nothing outside a run.
    static void mergeProgressCallback(int percent);
    // The merge module's message hook: the message at its level on channel 0
    // through the running thread's progress log.
    static void mergeLogHook(int level, const char* message);

protected:
    CAlgorithmMerge(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmMerge() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // The two roads; each fills the planar result and the record, or reports
    // and returns false.
    bool splitFloatPicture(const cv::Mat& picture, cv::Mat& planar, std::vector<float>& table, tomParam& record);
    bool mergeBracket(CImageEntity* source, int& width, int& height, cv::Mat& planar, std::vector<float>& table,
                      tomParam& record);

    tomParam m_tomParam; // its table is m_luminance
    std::vector<float> m_luminance;
    bool m_alignment = false;
    bool m_antiGhost = false;
    bool m_saveHDR = false;
};

} // namespace Vesk
