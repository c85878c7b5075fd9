#pragma once

#include "core/IncludesNothing.h"
