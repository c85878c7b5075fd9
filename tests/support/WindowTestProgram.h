#pragma once

// What a test program that builds the main window does once, before its
// first window: the program's resources, a private runtime folder (so the
// hand-over server of one test program never meets another's) and an empty
// settings store (the test's own XDG_CONFIG_HOME, ENV of brivane_add_test).

#include "BrivaneResources.h"
#include "UserSettings.h"

#include <QFile>
#include <QTemporaryDir>

inline void prepareWindowTestProgram()
{
    initBrivaneResources();
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    UserSettings::open()->clear();
}
