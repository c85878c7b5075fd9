/*
 * Defines the protected virtual destructor that an implementing class's destructor calls.
 */
#include "core/IObjectRegistry.h"

namespace Vesk {

IObjectRegistry::~IObjectRegistry() = default;

} // namespace Vesk
