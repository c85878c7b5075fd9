#pragma once

// The process-wide record of the raw development in progress.
//
// Imports that reach the raw decoder run one at a time (the importer's import
// lock), so only that importing thread replaces, reads or clears the record.
// The GUI thread may cancel at any time: the record and the deletion of the
// recorded context sit under one short lock, which cancelRawDevelopment takes
// too, so a cancel never touches a context that is being freed. Nobody waits
// on this lock for longer than a pointer swap or a free.

#include "core/VeskExport.h"

namespace Vesk {

struct RawDevelopContext;

// Records `context` (owned from now on) as the development in progress,
// deleting the one recorded before, if any.
VESK_EXPORT void beginRawDevelopment(RawDevelopContext* context);

// The recorded context, or null. Meant for the importing thread, which alone
// may end the development, so the pointer stays valid while it uses it.
VESK_EXPORT RawDevelopContext* rawDevelopmentInProgress();

// Deletes the recorded context, if any, and clears the record.
VESK_EXPORT void endRawDevelopment();

// Sets the cancel flag of the recorded development and returns true; returns
// false and does nothing when no development is recorded. Never waits for the
// development itself.
VESK_EXPORT bool cancelRawDevelopment();

} // namespace Vesk
