#include "InstanceGuard.h"

void closeInstanceGuard()
{
    // Nothing holds a guard yet: program start-up takes it and releases it here.
}
