#pragma once

// Root of every engine class: carries the engine instance (CBase) that the
// object belongs to. The main program derives its own engine-aware classes
// from it as well. Not thread-safe; an element lives in one engine instance.

#include "core/VeskExport.h"

namespace Vesk {

class CBase;

class VESK_EXPORT CVeskElement {
public:
    explicit CVeskElement(CBase* base) : m_base(base) {}
    virtual ~CVeskElement() = default;

    CBase* getBase() const { return m_base; }

protected:
    CBase* m_base;
};

} // namespace Vesk
