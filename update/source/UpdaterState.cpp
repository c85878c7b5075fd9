/*
 * Holds the one shared state, built thread-safely on first use.
 */
#include "UpdaterState.h"

namespace Updater {

UpdaterState& updaterState()
{
    static UpdaterState state;
    return state;
}

} // namespace Updater
