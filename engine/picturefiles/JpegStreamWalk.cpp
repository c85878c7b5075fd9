#include "picturefiles/JpegStreamWalk.h"

#include "picturefiles/ExifBlockScreen.h"
#include "picturefiles/FileByteOrder.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Vesk {

namespace {

constexpr unsigned kApp0 = 0xE0;
constexpr unsigned kApp1 = 0xE1;
constexpr unsigned kApp2 = 0xE2;
constexpr unsigned kApp13 = 0xED;
constexpr unsigned kComment = 0xFE;

constexpr unsigned char kJfif[5] = {'J', 'F', 'I', 'F', 0};
// The XMP signature without its closing zero: the library's reader compared
// these 28 bytes and passed over the 29th whatever it held.
constexpr unsigned char kXmp[28] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b',
                                    'e', '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/'};
constexpr std::uint64_t kXmpSignatureBytes = sizeof kXmp + 1;
constexpr const unsigned char (&kPhotoshop)[14] = JpegStreamWalk::kPhotoshopSignature;
constexpr unsigned char kIccProfile[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// The least data libjpeg reads a JFIF segment for; a shorter one it passes
// over.
constexpr std::uint64_t kJfifBytes = 14;
// The most pieces a profile has: their numbers are bytes.
constexpr std::size_t kMostProfilePieces = 255;
// A frame header: precision, height, width, component count and three bytes
// for each of at most 255 components.
constexpr std::uint64_t kMostFrameHeaderBytes = 6 + 3 * 255;
// A scan header: component count, two bytes for each of at most 255
// components, and the band and point transform.
constexpr std::uint64_t kMostScanHeaderBytes = 1 + 2 * 255 + 3;

bool isApplication(unsigned marker)
{
    return (marker >= kApp0 && marker <= kApp0 + 15) || marker == kComment;
}

bool isProgressive(unsigned marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// A segment's data: where it lies and how long it is.
struct Data {
    std::uint64_t at;
    std::uint64_t length;
};

template <std::size_t N>
bool startsWith(PictureFileWindow& window, const Data& data, const unsigned char (&signature)[N])
{
    if (data.length < N)
        return false;
    const unsigned char* bytes = window.exactly(data.at, N);
    return bytes && std::memcmp(bytes, signature, N) == 0;
}

// What the library's reader read of an APPn or COM segment, read here.
void readMetadata(PictureFileWindow& window, unsigned marker, const Data& data, bool beforeScans,
                  JpegStreamWalk& stream)
{
    if (marker == kComment) {
        stream.hasComment = true;
        stream.comment = {data.at, data.length};
    } else if (marker == kApp0 && data.length >= kJfifBytes && startsWith(window, data, kJfif)) {
        const unsigned char* values = window.exactly(data.at + 7, 5); // unit, X and Y density
        if (!values)
            return;
        stream.hasJfif = true;
        stream.densityUnit = values[0];
        stream.xDensity = FileByteOrder::be16(values + 1);
        stream.yDensity = FileByteOrder::be16(values + 3);
    } else if (marker == kApp1 && startsWith(window, data, ExifBlockScreen::kExifSignature)) {
        const std::uint64_t signature = sizeof ExifBlockScreen::kExifSignature;
        const ExifBlockScreen::Reading block
            = ExifBlockScreen::read(window, data.at + signature, data.length - signature);
        if (!block.whole)
            return;
        stream.hasExif = true;
        stream.exif = {data.at, data.length};
        // A block without the entry leaves the one an earlier block gave.
        if (block.hasOrientation) {
            stream.hasOrientation = true;
            stream.orientationValue = block.orientationValue;
            stream.orientation = block.orientation;
        }
    } else if (marker == kApp1 && data.length > kXmpSignatureBytes && startsWith(window, data, kXmp)) {
        stream.hasXmp = true;
        stream.xmp = {data.at + kXmpSignatureBytes, data.length - kXmpSignatureBytes};
    } else if (marker == kApp2 && data.length >= sizeof kIccProfile + 2 && startsWith(window, data, kIccProfile)) {
        if (stream.profilePieces.size() >= kMostProfilePieces) {
            stream.profileDamaged = true;
            return;
        }
        const unsigned char* numbers = window.exactly(data.at + sizeof kIccProfile, 2);
        if (!numbers)
            return;
        const std::uint64_t at = data.at + sizeof kIccProfile + 2;
        stream.profilePieces.push_back({numbers[0], numbers[1], {at, data.length - sizeof kIccProfile - 2}});
    } else if (marker == kApp13 && beforeScans && startsWith(window, data, kPhotoshop)) {
        const std::uint64_t bytes = data.length - sizeof kPhotoshop;
        const std::uint64_t length
            = std::min(bytes, JpegStreamWalk::kPhotoshopBytesBound - stream.photoshopBytes);
        if (length > 0)
            stream.photoshop.push_back({data.at + sizeof kPhotoshop, length});
        stream.photoshopBytes += length;
        stream.photoshopBytesPast += bytes - length;
    }
}

// Which bits of which coefficients of a frame's components the scans met so
// far coded: for each component and each of its 64 coefficients (in zigzag
// order), the lowest bit a scan coded, as the point transform Al of a
// progressive scan gives it; a sequential scan codes all of its components'
// coefficients whole.
class CodedBits {
public:
    CodedBits(const unsigned char* frame, std::size_t length, bool progressive)
        : m_progressive(progressive)
    {
        const std::size_t components = length >= 6 ? frame[5] : 0;
        for (std::size_t i = 0; i < components && 6 + 3 * i < length; ++i)
            m_identifiers.push_back(frame[6 + 3 * i]);
        m_lowest.assign(m_identifiers.size() * 64, kNever);
    }

    // Whether the scan whose header (the segment's data) is `scan` codes a
    // bit that no scan before it coded. A header the JPEG library refuses
    // by itself (a short one, a component the frame lacks, a band out of
    // range) is not judged here.
    bool codesNewBits(const unsigned char* scan, std::size_t length)
    {
        if (length < 1)
            return true;
        const std::size_t count = scan[0];
        if (length < 1 + 2 * count + 3)
            return true;
        unsigned first = 0;
        unsigned last = 63;
        unsigned low = 0; // Al
        if (m_progressive) {
            first = scan[1 + 2 * count];
            last = scan[2 + 2 * count];
            low = scan[3 + 2 * count] & 0x0F;
            if (first > last || last > 63)
                return true;
        }
        bool coded = false;
        for (std::size_t i = 0; i < count; ++i) {
            const auto found = std::find(m_identifiers.begin(), m_identifiers.end(), scan[1 + 2 * i]);
            if (found == m_identifiers.end())
                return true;
            unsigned char* lowest = &m_lowest[std::size_t(found - m_identifiers.begin()) * 64];
            for (unsigned k = first; k <= last; ++k) {
                if (low < lowest[k]) {
                    lowest[k] = static_cast<unsigned char>(low);
                    coded = true;
                }
            }
        }
        return coded;
    }

    // The first component no scan coded (whose DC coefficients no scan
    // began): its index, or -1 when every one was.
    int uncoded() const
    {
        for (std::size_t i = 0; i < m_identifiers.size(); ++i)
            if (m_lowest[i * 64] == kNever)
                return int(i);
        return -1;
    }

    unsigned identifier(int index) const { return m_identifiers[std::size_t(index)]; }

private:
    static constexpr unsigned char kNever = 0xFF;
    bool m_progressive;
    std::vector<unsigned char> m_identifiers;
    std::vector<unsigned char> m_lowest; // 64 a component
};

} // namespace

bool JpegStreamWalk::dctFrame() const
{
    // Baseline, extended and progressive, Huffman- or arithmetic-coded; the
    // lossless and hierarchical frames the JPEG library does not decode.
    return frameMarker == 0xC0 || frameMarker == 0xC1 || frameMarker == 0xC2 || frameMarker == 0xC9
        || frameMarker == 0xCA;
}

bool JpegStreamWalk::progressiveFrame() const
{
    return isProgressive(frameMarker);
}

std::vector<JpegStreamWalk::Range> JpegStreamWalk::profile() const
{
    if (profileDamaged || profilePieces.empty())
        return {};
    const unsigned count = profilePieces.front().count;
    if (count == 0 || profilePieces.size() != count)
        return {};
    std::vector<Range> ordered(count);
    std::vector<bool> seen(count, false);
    for (const ProfilePiece& piece : profilePieces) {
        if (piece.count != count || piece.number < 1 || piece.number > count || seen[piece.number - 1])
            return {};
        seen[piece.number - 1] = true;
        ordered[piece.number - 1] = piece.bytes;
    }
    return ordered;
}

JpegStreamWalk JpegStreamWalk::walk(PictureFileWindow& window, std::uint64_t at, std::uint64_t end)
{
    JpegStreamWalk stream;
    JpegMarkerWalk walk(window, at, end);
    const std::uint64_t streamEnd = std::min(end, window.size());
    bool readsOn = false; // segments after the first scan are read too
    unsigned frameComponents = 0;
    std::unique_ptr<CodedBits> coded; // of a DCT frame
    JpegSegment segment;
    for (;;) {
        const JpegStep step = walk.nextSegment(segment);
        if (step == JpegStep::EndOfImage) {
            stream.complete = true;
            const int uncoded = coded ? coded->uncoded() : -1;
            if (uncoded >= 0) {
                stream.componentUncoded = true;
                stream.uncodedComponent = coded->identifier(uncoded);
            }
            break;
        }
        if (step == JpegStep::BadLength) {
            stream.badLength = true;
            stream.badLengthMarker = segment.marker;
            stream.badLengthAt = segment.codeAt - 1;
            break;
        }
        if (step != JpegStep::Segment)
            break;
        const bool beforeScans = !stream.scanned;
        const Data data{segment.dataAt, segment.dataLength};
        // A segment that runs past the stream is read by nobody: the JPEG
        // library would fill in end markers for its missing bytes.
        const bool inStream = data.at <= streamEnd && streamEnd - data.at >= data.length;
        const unsigned m = segment.marker;
        if (isApplication(m)) {
            if (inStream && (beforeScans || readsOn))
                readMetadata(window, m, data, beforeScans, stream);
            else if (!inStream && beforeScans && m == kApp13 && data.at < streamEnd)
                // The captions of a Photoshop segment cut short by the end of
                // the file are read as far as they go.
                readMetadata(window, m, Data{data.at, streamEnd - data.at}, true, stream);
        } else if (JpegMarkers::isStartOfFrame(m) && !stream.frameMarker && inStream && data.length >= 6) {
            const std::size_t kept = std::size_t(std::min(data.length, kMostFrameHeaderBytes));
            const unsigned char* frame = window.exactly(data.at, kept);
            if (frame) {
                stream.frameMarker = m;
                stream.height = FileByteOrder::be16(frame + 1);
                stream.width = FileByteOrder::be16(frame + 3);
                frameComponents = frame[5];
                stream.frameHeader.assign(frame, frame + kept);
                if (stream.dctFrame())
                    coded = std::make_unique<CodedBits>(frame, kept, stream.progressiveFrame());
            }
        } else if (m == JpegMarkers::kStartOfScan) {
            if (coded) {
                ++stream.scans;
                const std::size_t kept = std::size_t(std::min(data.length, kMostScanHeaderBytes));
                const unsigned char* scan = inStream ? window.exactly(data.at, kept) : nullptr;
                if (scan && stream.idleScan == 0 && !coded->codesNewBits(scan, kept))
                    stream.idleScan = stream.scans;
            }
            if (beforeScans) {
                // libjpeg reads the whole stream before the first row when it
                // has several scans, and the segments it meets on the way.
                const unsigned char* components = data.length >= 1 ? window.exactly(data.at, 1) : nullptr;
                readsOn = isProgressive(stream.frameMarker) || (components && components[0] < frameComponents);
                stream.scanned = true;
            }
        }
        // The coded data of the scans of the frame is counted as it passes.
        const bool counted = m == JpegMarkers::kStartOfScan && stream.frameMarker;
        if (!walk.passSegment(segment, counted ? &stream.scanBytes : nullptr))
            break;
    }
    return stream;
}

JpegStreamWalk JpegStreamWalk::walkFile(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen() || file.size() < 4)
        return {};
    PictureFileWindow window(file);
    return walk(window, 2, window.size()); // past the start-of-image marker
}

} // namespace Vesk
