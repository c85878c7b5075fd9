#pragma once

#include <functional>

namespace ToneCore {

// Row y of a single-channel picture: returns a pointer to `width` finite
// values, either into the caller's own picture or into `scratch` (room for
// `width` floats). Called from several threads at once, each with its own scratch.
using RowSource = std::function<const float*(int y, float* scratch)>;

} // namespace ToneCore
