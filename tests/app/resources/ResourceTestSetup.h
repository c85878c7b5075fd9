#pragma once

#include "BrivaneResources.h"
#include "UpdateResources.h"

// Registers both programs' resource trees once per test program.
inline void registerResourceTrees()
{
    static const bool once = [] {
        initBrivaneResources();
        initUpdateResources();
        return true;
    }();
    (void)once;
}
