#pragma once

// The walk along a GIF file's blocks as FreeImage's GIF reader walks them,
// shared by the loader's readers of GIF files (the capacity check of the
// first frame, the trailer a file may lack: GifLibraryView.h): the header
// and its global colour table, extensions (a label, then data sub-blocks)
// passed over, each frame's descriptor, local colour table and minimum code
// size, then its data sub-blocks (each a length byte and that many bytes,
// closed by an empty one). Read through a PictureFileWindow.
//
// One thread at a time, as the window.

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

struct GifFrame {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int minimumCodeSize = -1;  // -1 when the file ends before it
    std::uint64_t dataAt = 0;  // its data sub-blocks, after the minimum code size
};

class GifBlockWalk {
public:
    explicit GifBlockWalk(PictureFileWindow& file)
        : m_file(file)
    {
    }

    // Reads the header and passes over the global colour table; false when
    // the file is not a GIF file.
    bool header();

    // The next frame, extensions passed over; false when the file ends
    // first (before a block, in a descriptor or an extension), and at the
    // trailer or a block the reader fails on. The walk then stands on the
    // frame's data sub-blocks.
    bool nextFrame(GifFrame& frame);

    // Passes over the data sub-blocks the walk stands on; with `held`, counts
    // their bytes that lie in the file and stops where `*held` has reached
    // `enough`. False when the file ends before the empty block.
    bool passSubBlocks(std::uint64_t* held = nullptr, std::uint64_t enough = 0);

    std::uint64_t position() const { return m_at; }

private:
    PictureFileWindow& m_file;
    std::uint64_t m_at = 0;
};

} // namespace Vesk
