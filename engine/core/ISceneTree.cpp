#include "core/ISceneTree.h"

namespace Vesk {

ISceneTree::~ISceneTree() = default;

} // namespace Vesk
