#include "core/IObjectHost.h"

namespace Vesk {

IObjectHost::~IObjectHost() = default;

} // namespace Vesk
