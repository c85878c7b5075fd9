/*
 * Registers the compiled resource tree; the call also gives the linker a reference to it.
 */
#include "UpdateResources.h"

#include <QtGlobal>

void initUpdateResources()
{
    Q_INIT_RESOURCE(update);
}
