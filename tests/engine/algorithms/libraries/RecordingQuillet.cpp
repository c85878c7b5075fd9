// Stands in for Quillet: XDll records the block of the last call, reports
// progress 50 and 100, touches the last entry of every buffer and table it was
// given (so AddressSanitizer sees a short one), writes a known pattern into
// the output (byte c of pixel x on row y: x + 2y + 3c, mod 256; the row skip
// untouched) and returns the result a test chose. bestGuessOffset records its
// arguments and returns the offset the test chose. Built once more without
// bestGuessOffset (BRIVANE_WITHOUT_GUESS) for a library that lacks it.

#include "RecordingQuillet.h"

#include <cstddef>

namespace {

RecordedTmoCall g_last;
int g_result = 0;
float g_offset = 1.0f;
volatile float g_sink = 0.0f;

} // namespace

extern "C" TMO_API int XDll(TMOParamBlock* block, TMOProgressFunc progress)
{
    ++g_last.calls;
    g_last.block = *block;
    g_last.progress = progress != nullptr;
    const std::size_t pixels = static_cast<std::size_t>(block->width) * static_cast<std::size_t>(block->height);
    if (block->luminance && pixels > 0) {
        g_last.firstLuminance = block->luminance[0];
        g_last.lastLuminance = block->luminance[pixels - 1];
    }
    if (g_result < 0)
        return g_result;
    if (progress)
        progress(50);
    if (block->work && pixels > 0)
        block->work[pixels - 1] = 0.0f;
    if (block->planes && pixels > 0)
        g_sink = block->planes[3 * pixels - 1];
    if (block->srgbToLinear)
        g_sink = block->srgbToLinear[TMO_SRGB_TO_LINEAR_ENTRIES - 1];
    if (block->linearToSrgb)
        g_sink = block->linearToSrgb[TMO_LINEAR_TO_SRGB_ENTRIES - 1];
    if (block->logTable)
        g_sink = block->logTable[TMO_LOG_ENTRIES - 1];
    if (block->expTable)
        g_sink = block->expTable[TMO_EXP_ENTRIES - 1];
    if (block->eighthPowerTable)
        g_sink = block->eighthPowerTable[TMO_EIGHTH_POWER_ENTRIES - 1];
    const std::size_t row = static_cast<std::size_t>(block->width) * 3 + static_cast<std::size_t>(block->rowSkip);
    for (int y = 0; y < block->height; ++y)
        for (int x = 0; x < block->width; ++x)
            for (int c = 0; c < 3; ++c)
                block->output[y * row + 3 * x + c] = static_cast<uint8_t>((x + 2 * y + 3 * c) & 255);
    if (progress)
        progress(100);
    return g_result;
}

#ifndef BRIVANE_WITHOUT_GUESS
extern "C" TMO_API float bestGuessOffset(double midTonePercent, float* key, float maxLuminance, float minLuminance,
                                         int width, int height, int reserved1, int reserved2, int reserved3,
                                         float* luminance)
{
    ++g_last.guessCalls;
    g_last.guessMidTone = midTonePercent;
    g_last.guessKey = key != nullptr;
    g_last.guessKeyBefore = key ? *key : -1.0f;
    if (key)
        *key = 123.0f;
    g_last.guessMax = maxLuminance;
    g_last.guessMin = minLuminance;
    g_last.guessWidth = width;
    g_last.guessHeight = height;
    g_last.guessReserved[0] = reserved1;
    g_last.guessReserved[1] = reserved2;
    g_last.guessReserved[2] = reserved3;
    g_last.guessLuminance = luminance;
    return g_offset;
}
#endif

extern "C" TMO_API const RecordedTmoCall* brivaneLastTmoCall()
{
    return &g_last;
}

extern "C" TMO_API void brivaneResetTmo(int result, float offset)
{
    g_last = RecordedTmoCall();
    g_result = result;
    g_offset = offset;
}
