#pragma once

#include <QString>

// The updater program "Update" in the program folder.
QString updaterProgramPath();

// Starts `program` (the updater unless told otherwise) detached, without
// arguments, in the program folder, then closes the single-instance guard so
// that the updater can start the program again when it is done. False when
// the program could not be started.
bool startUpdater(const QString& program = updaterProgramPath());
