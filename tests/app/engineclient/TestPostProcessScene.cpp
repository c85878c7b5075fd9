// The post-process scene: the work chain runs noise, blend, crop, view
// region and rotation before the adjustments (the view's crop rectangle is in
// unrotated pixels, and the setters re-run from the begin node only).

#include "WorkingFolderFixture.h"

#include "WorkerEngine.h"

#include "core/CAny.h"
#include "core/CBaseObject.h"
#include "scene/ILogListener.h"

#include <QStringList>

using namespace Vesk;

namespace {

struct SilentLog : ILogListener {
    QStringList texts;
    void onLogMessage(const QString& text, ELogMessageLevel, int, const QString&) override { texts << text; }
};

QString property(CBaseObject* object, const char* name)
{
    PropertyValueMap map;
    object->getPropertyMap(map);
    return any_cast<QString>(map[QString::fromLatin1(name)].value);
}

class PostProcessScene : public WorkingFolderFixture { };

TEST_F(PostProcessScene, WorkChainCropsAndRotatesBeforeTheAdjustments)
{
    SilentLog log;
    WorkerEngine engine;
    engine.create(QStringLiteral("postprocess.cfg"), &log);
    const QStringList expected = {
        "Algorithm_Noise#0", "AlgorithmImage_Blend#0", "CutROIMaker", "MainROIMaker", "Rotate#0",
        "AlgorithmGlobalBegin#0", "AlgorithmGlobal_Exposure#0", "AlgorithmGlobal_Brightness#0",
        "AlgorithmGlobal_Contrast#0", "AlgorithmGlobal_LightDark#0", "AlgorithmGlobal_WhiteBlackPoint#0",
        "AlgorithmGlobal_Curve#0", "AlgorithmGlobal_Saturation#0", "AlgorithmColor#0",
        "Algorithm_LensCorrection#0", "Algorithm_Aberration#0", "AlgorithmGlobalEnd", "Algorithm_SmoonthSharp#0"};
    QStringList chain;
    CBaseObject* node = engine.object(expected.first());
    while (node && chain.size() <= expected.size()) {
        chain << node->getName();
        node = engine.object(property(node, "post_work_object"));
    }
    EXPECT_EQ(chain, expected);
    // The white balance only measures the cache: it starts no chain.
    CBaseObject* whiteBalance = engine.object("AlgorithmAuto_WhiteBalance#0");
    ASSERT_NE(whiteBalance, nullptr);
    EXPECT_EQ(engine.object(property(whiteBalance, "post_work_object")), nullptr);
    EXPECT_EQ(property(engine.object("AlgorithmImage_Blend#0"), "blend_name"), "IEResultImageEntity");
    engine.release(&log);
}

} // namespace
