#pragma once

// The start-up check of the engine files: before the engine client exists,
// main builds in turn the engine instance of each settings file of
// PipelineCatalog, loads its scene and checks that every catalogue object is
// there with its class. A damaged installation then ends the program with a
// clear message instead of a half-working window.

#include <QString>
#include <QStringList>

namespace Vesk {

// One line per problem, relative names as the settings files use them:
//   "postprocess.cfg: missing"
//   "postprocess.cfg: Not a regular file"
//   "tmo.cfg: no Project/PipelineFile"
//   "tmo.cfg: pipelines/tmo.vesk: Error Parsing File"
//   "tmo.cfg: pipelines/tmo.vesk: File I/O Error: Not a regular file"
//   "client.cfg: pipelines/client.vesk: no image entity LDRCacheImageEntity"
//   "tmo.cfg: pipelines/tmo.vesk: no object AlgorithmMerge"
//   "tmo.cfg: pipelines/tmo.vesk: AlgorithmMerge is Rotate, not AlgorithmMerge"
// Empty when everything is in place. Runs in the working directory (the
// program's folder); create engine instances only in the GUI thread.
QStringList checkPipelines();

} // namespace Vesk
