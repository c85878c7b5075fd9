#pragma once

// The scene may include the object model by any spelling the compiler takes;
// a path that leaves the tree names no file of it.
#include "../core/IncludesNothing.h"
#include <core/IncludesNothing.h>
#include "./SceneOnly.h"
#include "../../../outside/Elsewhere.h"
#include <vector>
