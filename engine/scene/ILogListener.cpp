#include "scene/ILogListener.h"

namespace Vesk {

// Out of line, so the interface's type information lives in the engine library.
ILogListener::~ILogListener() = default;

} // namespace Vesk
