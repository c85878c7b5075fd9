/*
 * Resolves the file name for each outside library: a replacement table, empty at first and shared
 * under one mutex, overrides the fixed built-in names.
 */
#include "algorithms/AlgorithmLibraries.h"

#include <QMutex>
#include <QMutexLocker>

namespace Vesk {

namespace {

// Indexed by EOutsideLibrary, so the order must match the enum.
const char* const DefaultNames[OL_COUNT] = {"Quillet.dll", "Sarnowe.dll", "Pelmard.dll"};

struct Names {
    QMutex lock;
    QString names[OL_COUNT]; // guarded by lock; empty means the built-in name
};

// Built on first call; C++ makes that initialisation thread-safe.
Names& names()
{
    static Names instance;
    return instance;
}

// Also rejects OL_COUNT, which would index one past both tables.
bool valid(EOutsideLibrary library)
{
    return library >= 0 && library < OL_COUNT;
}

} // namespace

QString AlgorithmLibraries::defaultName(EOutsideLibrary library)
{
    return valid(library) ? QString::fromLatin1(DefaultNames[library]) : QString();
}

QString AlgorithmLibraries::name(EOutsideLibrary library)
{
    if (!valid(library))
        return QString();
    Names& n = names();
    // Held until the returned copy is made, so setName cannot change the string midway.
    QMutexLocker locker(&n.lock);
    return n.names[library].isEmpty() ? defaultName(library) : n.names[library];
}

void AlgorithmLibraries::setName(EOutsideLibrary library, const QString& name)
{
    if (!valid(library))
        return;
    Names& n = names();
    QMutexLocker locker(&n.lock);
    n.names[library] = name;
}

void AlgorithmLibraries::restoreNames()
{
    Names& n = names();
    QMutexLocker locker(&n.lock);
    for (QString& name : n.names)
        name.clear();
}

} // namespace Vesk
