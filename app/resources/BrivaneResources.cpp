#include "BrivaneResources.h"

#include <QtGlobal>

// The resource tree is compiled into a static library: registering it through
// this function also makes the linker keep the compiled tree.
void initBrivaneResources()
{
    Q_INIT_RESOURCE(brivane);
}
