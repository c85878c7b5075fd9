#pragma once

// The tag numbers the library is shown in place of a TIFF file's IPTC-NAA
// and ICC profile entries' (ImageLibraryFile.h says why): numbers that name
// nothing, each next to the one it hides so that the directory stays in the
// order of its tags. Neither libtiff nor FreeImage reads anything from an
// entry of them but its own bytes; libtiff warns of each as an unknown
// field, which the messages heard from libtiff leave out
// (ImageLibraryMessages.cpp). A header of their own: the messages are heard
// below the loader that hides the entries.

namespace Vesk {
namespace HiddenTiffTags {

constexpr unsigned kIptc = 33724;
constexpr unsigned kIcc = 34676;

} // namespace HiddenTiffTags
} // namespace Vesk
