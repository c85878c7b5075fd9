#include "algorithms/TransformParam.h"

#include <cstdlib>
#include <initializer_list>

namespace Vesk {

std::unique_ptr<TransformParam> TransformParam::make(int left, int top, int fullWidth, int fullHeight)
{
    for (int value : {left, top, fullWidth, fullHeight}) {
        if (std::abs(value) > MaxCoordinate)
            return nullptr;
    }
    if (left >= fullWidth || top >= fullHeight)
        return nullptr;
    auto record = std::make_unique<TransformParam>();
    record->left = left;
    record->top = top;
    record->fullWidth = fullWidth;
    record->fullHeight = fullHeight;
    // The translation of the inverse of a shift by (-left, -top), formed as
    // the stored records always were: single-precision operands, a double
    // sum, truncation. Exact within MaxCoordinate.
    const float m00 = 32768.0f, m01 = 0.0f, m10 = 0.0f, m11 = 32768.0f;
    const float negLeft = static_cast<float>(-left), negTop = static_cast<float>(-top);
    record->m02 = static_cast<int>(0.0 - (double(m00) * double(negLeft) + double(m01) * double(negTop)));
    record->m12 = static_cast<int>(0.0 - (double(m10) * double(negLeft) + double(m11) * double(negTop)));
    return record;
}

} // namespace Vesk
