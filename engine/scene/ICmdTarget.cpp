#include "scene/ICmdTarget.h"

namespace Vesk {

// Out of line, so the interface's type information lives in the engine library.
ICmdTarget::~ICmdTarget() = default;

} // namespace Vesk
