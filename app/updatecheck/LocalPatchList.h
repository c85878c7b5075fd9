#pragma once

// Reading back what the update check recorded: the local list
// "config/patchlist.cfg" and the notes files it names.

#include <QList>
#include <QString>

#include "UpdateRecord.h"

// Appends the recorded versions that are newer than the installed one (and
// than each version taken before), in file order. A missing list adds
// nothing. Recorded paths ("./download/...") are resolved against `folder`;
// a picture path that is not the check's own download for that version
// ("./download/<prefix><version>.jpg") is dropped, so the notice shows its
// default picture instead.
void readPatchList(QList<UpdateRecord>& records, const QString& folder);
// The same in the program folder.
void readPatchList(QList<UpdateRecord>& records);

// The whole file as text (the locale's encoding); empty, with a debug line,
// when it cannot be opened.
QString readTextFile(const QString& path);
