/*
 * A shell system that differs from its base only in reporting itself as a dummy.
 */
#include "CDummyShellSystem.h"

namespace Vesk {

CDummyShellSystem::CDummyShellSystem(CBase* base)
    : CShellSystem(base)
{
}

CDummyShellSystem::~CDummyShellSystem() = default;

bool CDummyShellSystem::isDummySystem()
{
    return true;
}

} // namespace Vesk
