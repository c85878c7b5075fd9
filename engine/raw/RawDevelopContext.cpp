/*
 * Pairs the nothrow allocation of a context with the delete that frees it, null included.
 */
#include "raw/RawDevelopContext.h"

#include <new>

namespace Vesk {

RawDevelopContext::RawDevelopContext() = default;
RawDevelopContext::~RawDevelopContext() = default;

RawDevelopContext* createRawDevelopContext()
{
    return new (std::nothrow) RawDevelopContext;
}

void deleteRawDevelopContext(RawDevelopContext* context)
{
    delete context;
}

} // namespace Vesk
