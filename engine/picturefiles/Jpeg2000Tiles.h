#pragma once

// Whether a JPEG 2000 codestream holds data for every tile of the picture its
// SIZ segment claims. OpenJPEG, which FreeImage's J2K and JP2 readers call,
// decodes the tiles whose tile-parts it meets before the end of the
// codestream and leaves every other tile of the picture at 0 without a word:
// a 64 x 64 picture whose size was rewritten to 6000 x 6000 comes back as 36
// megapixels of which 4,096 are the file's. The walk here reads the main
// header's segments up to the first tile-part, then jumps from one tile-part
// header to the next by the lengths they give (Psot), noting which tiles
// have one; it never reads the coded data.
//
// Only a walk that ends cleanly judges: at the end-of-codestream marker, at
// the end of the codestream's bytes, or at a tile-part that runs to the end
// (Psot 0). A header or a tile-part length the walk cannot follow is left to
// OpenJPEG, which refuses such a codestream in its own words.
//
// Thread use: any thread; nothing is shared.

#include <QString>

namespace Vesk {

class PictureFileWindow;

namespace Jpeg2000Tiles {

// Empty when every tile of the codestream's picture has a tile-part, or when
// the codestream cannot be followed (see above); otherwise how many tiles
// have data, in words. `wrapped`: the file is a JP2 file, whose first
// contiguous codestream box holds the codestream; else the file is the bare
// codestream (J2K).
QString shortfall(PictureFileWindow& file, bool wrapped);

} // namespace Jpeg2000Tiles
} // namespace Vesk
