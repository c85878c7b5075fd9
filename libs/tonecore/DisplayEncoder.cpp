/*
 * Computes the sRGB curve in both directions in double precision and tabulates it, so that
 * per-pixel work is a lookup. Both tables are function-local statics: the first call fills them,
 * and concurrent first callers wait until they are complete.
 */
#include "DisplayEncoder.h"

#include <cmath>

namespace ToneCore {

float DisplayEncoder::encode(double v)
{
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<float>(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

float DisplayEncoder::decode(double e)
{
    e = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
    return static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
}

// One entry more than kScale, because linear 1.0 maps to index 65535 itself.
DisplayEncoder::DisplayEncoder() : m_table(static_cast<int>(kScale) + 1)
{
    for (int i = 0; i <= static_cast<int>(kScale); ++i)
        m_table[i] = 255.0f * encode(i / static_cast<double>(kScale));
}

const DisplayEncoder& DisplayEncoder::instance()
{
    static const DisplayEncoder encoder;
    return encoder;
}

const float* DisplayEncoder::decodeTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = decode(i / 255.0);
        return t;
    }();
    return table.data();
}

} // namespace ToneCore
