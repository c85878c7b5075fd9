#include "hdrmerge/ISurfExtractor.h"

namespace Vesk {

// Defined here so that the interface's type information lives in the library.
ISurfExtractor::~ISurfExtractor() = default;

} // namespace Vesk
