#pragma once

// Run-time loading of shared libraries. Only plain names are accepted: the
// caller decides the one folder libraries come from.

#include <QString>

namespace Platform {

// A name without a folder: not empty, no '/', '\\', ".." or NUL.
bool isPlainLibraryName(const QString& name);

// The file name a library goes by on this platform: "Quillet" and
// "Quillet.dll" become "libQuillet.so"; a name already ending in ".so" stays.
QString sharedLibraryFileName(const QString& name);

// Loads the library at an absolute path, resolving all its symbols now.
// Null on failure, with the loader's text in `error`.
void* openLibrary(const QString& path, QString* error);

// The address of an exported symbol, or null.
void* librarySymbol(void* handle, const char* name);

} // namespace Platform
