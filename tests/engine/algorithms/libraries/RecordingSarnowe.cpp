// Stands in for Sarnowe: its LDRTMO records the arguments of the last call,
// reports progress 1 and 100, writes 255 - source into the destination and
// returns the result a test chose. The test reads the record through
// brivaneLastLdrCall.

#include "LDRToneMap.h"
#include "RecordingSarnowe.h"

#include <cstddef>

namespace {

RecordedLdrCall g_last;
int g_result = 0;

} // namespace

extern "C" LDRTMO_API int LDRTMO(uint8_t* dst, const uint8_t* src, int rowSkip, int width, int height,
                                 double strength, int channels, int dither, int keepColour,
                                 LDRProgressFunc progress)
{
    ++g_last.calls;
    g_last.dst = dst;
    g_last.src = src;
    g_last.rowSkip = rowSkip;
    g_last.width = width;
    g_last.height = height;
    g_last.strength = strength;
    g_last.channels = channels;
    g_last.dither = dither;
    g_last.keepColour = keepColour;
    g_last.progress = progress != nullptr;
    if (g_result < 0)
        return g_result;
    if (progress)
        progress(1);
    const std::size_t row = static_cast<std::size_t>(width) * channels + rowSkip;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x)
            dst[y * row + x] = static_cast<uint8_t>(255 - src[y * row + x]);
    if (progress)
        progress(100);
    return g_result;
}

extern "C" LDRTMO_API const RecordedLdrCall* brivaneLastLdrCall()
{
    return &g_last;
}

extern "C" LDRTMO_API void brivaneResetLdr(int result)
{
    g_last = RecordedLdrCall();
    g_result = result;
}
