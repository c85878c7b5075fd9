#pragma once
#include <scene/SceneOnly.h>
