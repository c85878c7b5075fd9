#pragma once

// Where the dialogs that open a picture or a folder start, from the main
// window and from the start-up screen alike: where the last opening of that
// kind was, else the user's documents folder. `settings` is the store at its
// root; the keys are read in the program's group.

class QSettings;
class QString;

// The folder of the file opened last ("lastopenpath").
QString openFileStartFolder(const QSettings& settings);
// The folder opened last ("lastopendir").
QString openFolderStartFolder(const QSettings& settings);
