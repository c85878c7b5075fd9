#pragma once

// The names under which the pipeline nodes load their three outside
// libraries through the engine's library manager ("Quillet.dll" means
// libQuillet.so in the engine's folder, see CDynLib). Kept in one place so a
// test can point a node at a missing file or at a library without the
// entries, and restore the names afterwards.
//
// Thread-safe: nodes of several engine instances read the names from their
// own threads; tests change them while no node runs.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

enum EOutsideLibrary {
    OL_QUILLET = 0, // the tone-mapping operators ("XDll", "bestGuessOffset")
    OL_SARNOWE, // the image enhancement ("LDRTMO")
    OL_PELMARD, // the OpenEXR writer ("writeEXR")
    OL_COUNT
};

class VESK_EXPORT AlgorithmLibraries {
public:
    // "Quillet.dll", "Sarnowe.dll", "Pelmard.dll", or the name a test set.
    static QString name(EOutsideLibrary library);
    // For tests: the name the library is loaded under from now on; an empty
    // name restores the built-in one.
    static void setName(EOutsideLibrary library, const QString& name);
    // For tests: all three built-in names again.
    static void restoreNames();
    // The built-in name, whatever a test set.
    static QString defaultName(EOutsideLibrary library);
};

} // namespace Vesk
