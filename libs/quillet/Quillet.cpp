// Entry points of the tone-mapping library. Only these two symbols are
// exported; no C++ exception ever leaves them.

#include "TMOParamBlock.h"

#include "Operators.h"
#include "SceneLuminance.h"

#include "FastMath.h"
#include "RowLoop.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

// Picks a tone-mapping operator from the tables a block carries and runs it, and separately
// estimates a luminance offset from a luminance picture. XDll checks the block, selects the
// operator, then hands it the block, a working picture and a Progress object; refusals and
// exceptions become negative codes. bestGuessOffset measures the picture and returns 0 on failure.
// The two share no state, only the size check.
enum class Op { None, Balancer, Enhancer, Compressor };

// The block names no operator: the set of tables does.
Op operatorOf(const TMOParamBlock& b)
{
    const bool s2l = b.srgbToLinear, l2s = b.linearToSrgb, lg = b.logTable, ex = b.expTable, e8 = b.eighthPowerTable;
    if (s2l && l2s && lg && ex && e8)
        return Op::Balancer;
    // The match is exact: a block with four of the five tables fits no case and XDll returns -2.
    if (l2s && e8 && !s2l && !lg && !ex)
        return Op::Enhancer;
    if (s2l && ex && !l2s && !lg && !e8)
        return Op::Compressor;
    return Op::None;
}

// Pixels we accept: the planes alone take 12 bytes a pixel, and row offsets
// must stay within ptrdiff_t on every path.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 31;

bool usableSize(int width, int height)
{
    // Widened before multiplying, since 65536 x 65536 would overflow int; 65536 x 32768 is exactly
    // the limit and passes.
    return width > 0 && height > 0 && std::int64_t(width) * height <= kMaxPixels;
}

} // namespace

extern "C" TMO_API int XDll(TMOParamBlock* block, TMOProgressFunc progressFunc)
{
    if (!block)
        return -1;
    const TMOParamBlock& b = *block;
    if (!usableSize(b.width, b.height) || !b.planes || !b.luminance || !b.output || b.rowSkip < 0)
        return -1;
    const Op op = operatorOf(b);
    if (op == Op::None)
        return -2;

    ToneCore::Progress progress(progressFunc);
    try {
        // Declared outside the branch so the buffer outlives the operator's run; it stays empty
        // when the block brings its own.
        std::vector<float> own;
        float* logLum = b.work;
        if (!logLum) {
            own.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
            logLum = own.data();
        }
        switch (op) {
        case Op::Balancer:
            Quillet::runBalancer(b, logLum, progress);
            break;
        case Op::Enhancer:
            Quillet::runEnhancer(b, logLum, progress);
            break;
        case Op::Compressor:
            Quillet::runCompressor(b, logLum, progress);
            break;
        case Op::None:
            break;
        }
    } catch (const std::bad_alloc&) {
        return -3;
    } catch (...) {
        return -4;
    }
    // Reached only on success, so a failed run never reports 100 from here.
    progress.report(100);
    return 0;
}

extern "C" TMO_API float bestGuessOffset(double midTonePercent, float* key, float maxLuminance, float minLuminance,
                                                int width, int height, int, int, int, float* luminance)
{
    // 0 means "no estimate": the operators then make their own.
    if (!luminance || !usableSize(width, height))
        return 0.0f;
    try {
        const Quillet::SceneStats stats = Quillet::measureLuminance(luminance, width, height, maxLuminance, minLuminance);
        // A percentage: 18 becomes 0.18, while NaN, 1 or 90 gives 0.22.
        const double mid = std::isfinite(midTonePercent) && midTonePercent > 1.0 && midTonePercent < 90.0
                               ? midTonePercent / 100.0
                               : 0.22;
        const double logOffset = Quillet::estimateLogOffset(stats, mid);
        if (key)
            *key = static_cast<float>(std::exp2(static_cast<double>(stats.key)));
        // The clamp keeps the result within about 1.6e-30 to 6.3e29, inside the 1e-30 to 1e30
        // window logOffsetFrom accepts.
        const double offset = std::exp2(ToneCore::clampValue(logOffset, -99.0, 99.0));
        return static_cast<float>(offset);
    } catch (...) {
        return 0.0f;
    }
}
