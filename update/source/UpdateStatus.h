#pragma once

// The worker's status callback: decodes an UpdateStatusWord (a result, a
// download percent or a step) into the signals of the running
// CBegingUpdater (UpdaterState::updater) and writes the result code. Called
// on the worker thread; it touches no widget.

#include "UpdaterState.h"

namespace Updater {

void onUpdateStatus(UpdateStatusWord word);

} // namespace Updater
