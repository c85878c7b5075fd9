#pragma once

// The host object the program attaches to each engine instance it creates:
// the program shows no engine tree, property view or engine dialog, so every
// host operation keeps the base's do-nothing answer. Owned by whoever created
// the instance and deleted after the instance is released.

#include "scene/CShellSystem.h"

namespace Vesk {

class CDummyShellSystem : public CShellSystem {
public:
    explicit CDummyShellSystem(CBase* base);
    ~CDummyShellSystem() override;

    // True: the engine can tell that nobody looks at its dialogs.
    bool isDummySystem() override;
};

} // namespace Vesk
