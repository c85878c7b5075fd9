#pragma once

// Reading back what the update check recorded: the local list
// "config/patchlist.cfg" and the notes files it names.

#include <QList>
#include <QString>

#include "UpdateRecord.h"

// Appends the recorded versions that are newer than the installed one (and
// than each version taken before), in file order. A missing list adds
// nothing, and so does one that is no regular file (a named pipe). Recorded
// paths ("./download/...") are resolved against `folder`; a picture path
// that is not the check's own download for that version
// ("./download/<prefix><version>.jpg"), or that leads to something other
// than a regular file (a named pipe), is dropped, so the notice shows its
// default picture instead.
void readPatchList(QList<UpdateRecord>& records, const QString& folder);
// The same in the program folder.
void readPatchList(QList<UpdateRecord>& records);

// The whole file as text (the locale's encoding); empty, with a debug line,
// when it cannot be opened or is no regular file.
QString readTextFile(const QString& path);
