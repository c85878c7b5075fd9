#include "scene/IPlugin.h"

namespace Vesk {

// Out of line, so the interface's type information lives in the engine library.
IPlugin::~IPlugin() = default;

} // namespace Vesk
