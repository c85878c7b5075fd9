#pragma once

// A scene for the value-recording adjustment nodes: nodes made by their
// factories, each followed by a probe that counts whether the work chain
// ran, and the engine instance's adjustment context.

#include "ManagerFixture.h"

#include "algorithms/SAlgColorMap.h"
#include "core/TProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace AdjustmentNodes {

using namespace ManagerTest;

struct NodeScene : ManagerScene {
    // A node of that type whose work chain ends in the probe `Next`.
    template <typename Node> Node* node(const char* type, const QString& name = "Node")
    {
        if (!next)
            next = probe("Next");
        PropertyValueMap values;
        values.insert("source_name", text("NONE"));
        values.insert("target_name", text("NONE"));
        values.insert("post_work_object", text("Next"));
        return dynamic_cast<Node*>(create(type, name, nullptr, values));
    }
    SAlgColorMap* context() const { return static_cast<SAlgColorMap*>(manager->getAlgColorMap()); }
    // What a begin node does: a fresh context. Setters run their node at
    // once, so the tests start from a fresh context after setting values.
    void fresh() { manager->prepareAlgColorMap(); }
    int lines(const QString& text, int level) const
    {
        int n = 0;
        for (const LogRecorder::Line& line : log.lines)
            n += line.text == text && line.level == level && line.channel == 0 ? 1 : 0;
        return n;
    }

    ProbeNode* next = nullptr;
};

using ContextPtr = std::unique_ptr<SAlgColorMap, void (*)(SAlgColorMap*)>;

// A context with the initial values, as a begin node makes it.
inline ContextPtr freshContext()
{
    return ContextPtr(createAlgColorMap(), &releaseAlgColorMap);
}

inline void disableWork(CBaseObject* node)
{
    auto* property = dynamic_cast<TProperty<bool>*>(node->getProperty("enable_work"));
    ASSERT_NE(property, nullptr);
    property->setValue(false);
}

// Whether every member the pass reads still has its initial value.
inline bool isInitial(const SAlgColorMap& c)
{
    const ContextPtr fresh = freshContext();
    const SAlgColorMap& initial = *fresh;
    return c.stageFlags == initial.stageFlags && c.pipelineFlags == initial.pipelineFlags
        && std::equal(std::begin(c.toneCurve), std::end(c.toneCurve), std::begin(initial.toneCurve))
        && c.wbGainRed == initial.wbGainRed && c.wbGainGreen == initial.wbGainGreen
        && c.wbGainBlue == initial.wbGainBlue && c.vignetteAmount == initial.vignetteAmount
        && c.vignetteMidpoint == initial.vignetteMidpoint && c.saturationGain == initial.saturationGain
        && c.blendWeight == initial.blendWeight && c.aberrationRed == initial.aberrationRed
        && c.aberrationBlue == initial.aberrationBlue;
}

} // namespace AdjustmentNodes
