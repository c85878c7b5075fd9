/*
 * Steps through a GIF file by one offset, reading just the few bytes each decision needs. header()
 * comes first, as it sets that offset past the global colour table. After nextFrame() the caller
 * must finish passSubBlocks() before asking for another frame, or picture data would be taken for
 * block markers.
 */
#include "picturefiles/GifBlockWalk.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/PictureFileWindow.h"

#include <algorithm>
#include <cstring>

namespace Vesk {

namespace {

constexpr unsigned char kExtension = 0x21;
constexpr unsigned char kFrame = 0x2C;

// The bytes of a colour table whose size the packed field `fields` gives,
// none when its flag is clear.
std::uint64_t colourTableBytes(unsigned char fields)
{
    // The low three bits give the entry count, three bytes each: 0x80 gives 2 entries, 6 bytes;
    // 0x87 gives 256, 768 bytes.
    return (fields & 0x80) ? 3 * (std::uint64_t(2) << (fields & 7)) : 0;
}

} // namespace

bool GifBlockWalk::header()
{
    const unsigned char* head = m_file.exactly(0, 13);
    if (!head || std::memcmp(head, "GIF8", 4) != 0)
        return false;
    m_at = 13 + colourTableBytes(head[10]);
    return true;
}

bool GifBlockWalk::nextFrame(GifFrame& frame)
{
    for (;;) {
        const unsigned char* block = m_file.exactly(m_at, 1);
        if (!block)
            return false;
        if (*block == kExtension) { // its label, then sub-blocks
            m_at += 2;
            if (!passSubBlocks())
                return false;
            continue;
        }
        if (*block != kFrame)
            return false;
        const unsigned char* descriptor = m_file.exactly(m_at + 1, 9);
        if (!descriptor)
            return false;
        frame.width = FileByteOrder::le16(descriptor + 4);
        frame.height = FileByteOrder::le16(descriptor + 6);
        m_at += 10 + colourTableBytes(descriptor[8]);
        const unsigned char* codeSize = m_file.exactly(m_at, 1);
        // A missing byte still returns true, so callers must test for -1.
        frame.minimumCodeSize = codeSize ? *codeSize : -1;
        m_at += 1;
        frame.dataAt = m_at;
        return true;
    }
}

bool GifBlockWalk::passSubBlocks(std::uint64_t* held, std::uint64_t enough)
{
    for (;;) {
        if (held && *held >= enough)
            return true;
        const unsigned char* length = m_file.exactly(m_at, 1);
        if (!length)
            return false;
        m_at += 1;
        if (*length == 0)
            return true;
        // Clipped to the file's end: a length of 255 with 100 bytes left adds 100, and the next
        // length read then fails.
        if (held)
            *held += std::min<std::uint64_t>(*length, m_file.size() > m_at ? m_file.size() - m_at : 0);
        m_at += *length;
    }
}

} // namespace Vesk
