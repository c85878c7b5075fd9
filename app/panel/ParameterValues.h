#pragma once

// Every adjustment value of the panel, indexed by parameter id: slider
// positions in each slider's own range, id 0 the tone-mapping mode. The
// main window hands 42 entries to the engine client; entry 33 carries the
// picture's rotation when saving.

#include <array>

constexpr int kParameterValueCount = 42;
using ParameterValues = std::array<int, kParameterValueCount>;
