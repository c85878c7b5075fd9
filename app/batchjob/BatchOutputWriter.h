#pragma once

// Writes the finished picture of one batch item (the first picture of the
// scene's output entity, 8-bit BGR) into the job's output folder through
// FreeImage: format by the name's extension (exact case), JPEG quality by
// the job, the ICC profile file of the job's colour space from the working
// folder, and the metadata of one source file with its EXIF orientation set
// back to 1 (the pixels are already upright; the engine's EXIF walk), its
// sizes those of the written picture and no thumbnail; EXIF goes into JPEG
// files only.
//
// The engine's picture writer writes it beside its target and renames it
// into place, so a failed write leaves an existing file as it was.
//
// Errors: false when nothing was written; a missing output entity is also a
// log line (level 3, channel 0). Metadata of the source that the written
// file could not carry (PictureWriteOutcome::metadataLeftOut) is a warning
// line each (level 2, channel 0). Threads: the worker's thread; the entity is
// read without its lock (nothing else uses the worker's engine meanwhile).

#include "BatchJobState.h"

#include <QString>

namespace Vesk {

class CBaseObject;
class CLog;

// `name` is the file name without folder; `sources` one source path or
// several joined by ";" (the second one then gives the metadata).
bool writeOutputImage(CBaseObject* outputEntity, const BatchJobState& job, const QString& name,
                      const QString& sources, CLog* log);

} // namespace Vesk
