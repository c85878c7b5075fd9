#include "picturefiles/GifCodeStream.h"

#include "picturefiles/PictureFileWindow.h"

#include <cstdint>

namespace Vesk {
namespace GifCodeStream {

namespace {

constexpr unsigned kLargestCodeBits = 12;
// The most pixels a frame's codes may leave out at its end (see the header).
constexpr std::uint64_t kPixelsLeftOut = 7;
constexpr unsigned kTableEntries = 1u << kLargestCodeBits;

// The bytes of a frame's data sub-blocks, one after another (each block is a
// length byte and that many bytes; an empty one ends them).
class SubBlockBytes {
public:
    static constexpr int kFileEnds = -1;
    static constexpr int kBlocksEnd = -2;

    SubBlockBytes(PictureFileWindow& file, std::uint64_t at)
        : m_in(file, at)
    {
    }

    // The next data byte, kBlocksEnd at the empty block, or kFileEnds.
    int next()
    {
        while (m_left == 0) {
            const int length = m_in.next();
            if (length < 0)
                return kFileEnds;
            if (length == 0)
                return kBlocksEnd;
            m_left = length;
        }
        --m_left;
        const int byte = m_in.next();
        return byte < 0 ? kFileEnds : byte;
    }

private:
    PictureFileCursor m_in;
    int m_left = 0;
};

enum class End { Whole, FileEnds, DataEnds, EndCode, UnknownCode };

} // namespace

QString shortfall(PictureFileWindow& file, std::uint64_t dataAt, unsigned minimumCodeSize, std::uint64_t width,
                  std::uint64_t height)
{
    const std::uint64_t pixels = width * height; // each side at most 65535
    if (minimumCodeSize < 2 || minimumCodeSize > kLargestCodeBits - 1)
        return QStringLiteral("the first GIF frame's LZW minimum code size is %1, outside the 2 to 11 its codes "
                              "allow: none of its %2 x %3 pixels can be decoded")
            .arg(minimumCodeSize)
            .arg(width)
            .arg(height);

    const unsigned clearCode = 1u << minimumCodeSize;
    const unsigned endCode = clearCode + 1;
    // Pixels each table entry stands for; the literal codes below the clear
    // code stand for one.
    std::uint16_t length[kTableEntries];
    for (unsigned code = 0; code < clearCode; ++code)
        length[code] = 1;
    unsigned codeBits = minimumCodeSize + 1;
    unsigned nextEntry = endCode + 1;
    int previous = -1; // the code before, none after a clear code

    SubBlockBytes in(file, dataAt);
    std::uint32_t bits = 0;
    unsigned held = 0;
    std::uint64_t decoded = 0;
    unsigned badCode = 0;
    End end = End::Whole;
    while (decoded < pixels) {
        while (held < codeBits) {
            const int byte = in.next();
            if (byte < 0) {
                end = byte == SubBlockBytes::kFileEnds ? End::FileEnds : End::DataEnds;
                break;
            }
            bits |= std::uint32_t(byte) << held;
            held += 8;
        }
        if (held < codeBits)
            break;
        const unsigned code = bits & ((1u << codeBits) - 1);
        bits >>= codeBits;
        held -= codeBits;
        if (code == clearCode) {
            codeBits = minimumCodeSize + 1;
            nextEntry = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            end = End::EndCode;
            break;
        }
        std::uint64_t produced = 0;
        if (code < nextEntry)
            produced = length[code];
        else if (code == nextEntry && previous >= 0)
            produced = std::uint64_t(length[previous]) + 1; // the previous string and its first pixel
        else {
            end = End::UnknownCode;
            badCode = code;
            break;
        }
        if (previous >= 0 && nextEntry < kTableEntries) {
            length[nextEntry] = static_cast<std::uint16_t>(length[previous] + 1);
            ++nextEntry;
        }
        decoded += produced;
        previous = static_cast<int>(code);
        if (nextEntry == (1u << codeBits) && codeBits < kLargestCodeBits)
            ++codeBits;
    }
    if (end == End::Whole || end == End::FileEnds)
        return QString();
    // A code the table does not hold is damage wherever it comes; an early
    // end only when it leaves out more than a writer's rounding could.
    if (end != End::UnknownCode && pixels - decoded <= kPixelsLeftOut)
        return QString();

    const QString after = QStringLiteral("after %1 of its %2 x %3 pixels").arg(decoded).arg(width).arg(height);
    switch (end) {
    case End::DataEnds:
        return QStringLiteral("the first GIF frame's LZW data ends %1").arg(after);
    case End::EndCode:
        return QStringLiteral("the first GIF frame's LZW data gives its end code %1").arg(after);
    default:
        return QStringLiteral("the first GIF frame's LZW data holds the code %1, which its table of %2 entries "
                              "does not hold yet, %3")
            .arg(badCode)
            .arg(nextEntry)
            .arg(after);
    }
}

} // namespace GifCodeStream
} // namespace Vesk
