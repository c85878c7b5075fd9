// Entry point of the enhancement library. Only LDRTMO is exported; no C++
// exception ever leaves it.

#include "LDRToneMap.h"

#include "LdrToneMapper.h"

#include "RowLoop.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

// Returns 0 on success, -1 for arguments it refuses, -3 when memory runs out and -4 for other
// exceptions from the mapper. strength is a percentage. rowSkip counts the bytes between the end
// of one row's pixels and the start of the next, and applies to src and dst alike.
extern "C" LDRTMO_API int LDRTMO(uint8_t* dst, const uint8_t* src, int rowSkip, int width, int height,
                                     double strength, int channels, int dither, int keepColour,
                                     LDRProgressFunc progressFunc)
{
    if (!dst || !src || width <= 0 || height <= 0 || rowSkip < 0 || (channels != 3 && channels != 4))
        return -1;
    if (std::int64_t(width) * height > (std::int64_t(1) << 31))
        return -1;
    // width is widened first, so the product isn't formed in int.
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * channels + rowSkip;
    // NaN and both infinities become 0 and so take the copy path below, while 150 becomes 100.
    const double s = std::isfinite(strength) ? (strength < 0.0 ? 0.0 : (strength > 100.0 ? 100.0 : strength)) : 0.0;

    ToneCore::Progress progress(progressFunc);
    // The skipped bytes between rows keep whatever dst held.
    if (s <= 0.0) {
        // Nothing to do but hand the picture over unchanged.
        if (dst != src)
            for (int y = 0; y < height; ++y)
                std::memmove(dst + y * rowBytes, src + y * rowBytes, static_cast<std::size_t>(width) * channels);
        progress.report(100);
        return 0;
    }

    Sarnowe::LdrPicture pic;
    pic.src = src;
    pic.dst = dst;
    pic.width = width;
    pic.height = height;
    pic.channels = channels;
    pic.rowBytes = rowBytes;
    Sarnowe::LdrOptions opt;
    opt.strength = static_cast<float>(s / 100.0);
    opt.dither = dither != 0;
    opt.keepColour = keepColour != 0;
    try {
        Sarnowe::toneMapLdr(pic, opt, progress);
    } catch (const std::bad_alloc&) {
        return -3;
    } catch (...) {
        return -4;
    }
    progress.report(100);
    return 0;
}
