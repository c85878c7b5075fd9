#include "picturefiles/JpegLibraryStream.h"

#include "picturefiles/ExifBlockScreen.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <cstring>

namespace Vesk {

namespace {

constexpr unsigned kApp0 = 0xE0;
constexpr unsigned kApp1 = 0xE1;
constexpr unsigned kApp2 = 0xE2;
constexpr unsigned kApp13 = 0xED;
constexpr unsigned kApp14 = 0xEE;
constexpr unsigned kComment = 0xFE;

constexpr unsigned char kJfif[5] = {'J', 'F', 'I', 'F', 0};
constexpr unsigned char kAdobe[5] = {'A', 'd', 'o', 'b', 'e'};
constexpr unsigned char kXmp[29] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e',
                                    '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0};
constexpr const unsigned char (&kPhotoshop)[14] = JpegLibraryStream::kPhotoshopSignature;
constexpr unsigned char kIccProfile[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// The least data libjpeg reads a JFIF or an Adobe segment for; a shorter
// one it passes over.
constexpr std::uint64_t kJfifBytes = 14;
constexpr std::uint64_t kAdobeBytes = 12;
// The most pieces a profile has: their numbers are bytes.
constexpr std::size_t kMostProfilePieces = 255;

bool isApplication(unsigned marker)
{
    return (marker >= kApp0 && marker <= kApp0 + 15) || marker == kComment;
}

bool progressiveFrame(unsigned marker)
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

// What the library's reader would have read of a segment it met, read here.
void readMetadata(PictureFileWindow& window, unsigned marker, const Data& data, bool beforeScans,
                  JpegLibraryStream& stream)
{
    if (marker == kComment) {
        stream.hasComment = true;
        stream.comment = {data.at, data.length};
    } else if (marker == kApp1 && startsWith(window, data, ExifBlockScreen::kExifSignature)) {
        const ExifBlockScreen::Reading block = ExifBlockScreen::read(window, data.at, data.length);
        if (!block.whole)
            return;
        stream.hasExif = true;
        stream.exif = {data.at, data.length};
        // A block without the entry leaves the one an earlier block gave.
        if (block.orientation)
            stream.orientation = block.orientation;
    } else if (marker == kApp1 && startsWith(window, data, kXmp)) {
        stream.hasXmp = true;
        stream.xmp = {data.at + sizeof kXmp, data.length - sizeof kXmp};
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
        const std::uint64_t length = std::min(data.length - sizeof kPhotoshop,
                                              ImageLibraryFile::kIptcBlockBound - stream.photoshopBytes);
        if (length > 0)
            stream.photoshop.push_back({data.at + sizeof kPhotoshop, length});
        stream.photoshopBytes += length;
    }
}

} // namespace

bool JpegLibraryStream::dctFrame() const
{
    // Baseline, extended and progressive, Huffman- or arithmetic-coded; the
    // lossless and hierarchical frames the JPEG library does not decode.
    return frameMarker == 0xC0 || frameMarker == 0xC1 || frameMarker == 0xC2 || frameMarker == 0xC9
        || frameMarker == 0xCA;
}

std::vector<JpegLibraryStream::Range> JpegLibraryStream::profile() const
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

JpegLibraryStream JpegLibraryStream::walk(PictureFileWindow& window, std::uint64_t at, std::uint64_t end)
{
    JpegLibraryStream stream;
    JpegMarkerWalk walk(window, at, end);
    const std::uint64_t streamEnd = std::min(end, window.size());
    bool readsOn = false;     // segments after the first scan are read too
    unsigned frameComponents = 0;
    // The JFIF and Adobe segments kept so far (their marker codes).
    std::uint64_t keptJfif = 0;
    std::uint64_t keptAdobe = 0;
    bool hasJfif = false;
    bool hasAdobe = false;
    // Where the next marker's 0xFF lies when no stray or fill bytes come
    // first.
    std::uint64_t next = at;
    stream.contiguousHeader = true;
    // The segment kept before, now shown as DNL, where a later one takes
    // its place.
    auto keepInstead = [&](bool& has, std::uint64_t& kept, std::uint64_t code) {
        if (has)
            stream.shownAsDnl.push_back(kept);
        has = true;
        kept = code;
    };
    JpegSegment segment;
    for (;;) {
        const JpegStep step = walk.nextSegment(segment);
        if (step == JpegStep::EndOfImage) {
            stream.complete = true;
            break;
        }
        if (step != JpegStep::Segment)
            break;
        const std::uint64_t code = segment.codeAt;
        const bool beforeScans = !stream.scanned;
        if (beforeScans && code != next + 1)
            stream.contiguousHeader = false;
        const Data data{segment.dataAt, segment.dataLength};
        // A segment that runs past the stream is read by nobody: the JPEG
        // library would fill in end markers for its missing bytes.
        const bool inStream = data.at <= streamEnd && streamEnd - data.at >= data.length;
        const unsigned m = segment.marker;
        if (isApplication(m)) {
            if (beforeScans && inStream && m == kApp0 && data.length >= kJfifBytes && startsWith(window, data, kJfif))
                keepInstead(hasJfif, keptJfif, code);
            else if (beforeScans && inStream && m == kApp14 && data.length >= kAdobeBytes
                     && startsWith(window, data, kAdobe))
                keepInstead(hasAdobe, keptAdobe, code);
            else
                stream.shownAsDnl.push_back(code);
            if (inStream && (beforeScans || readsOn))
                readMetadata(window, m, data, beforeScans, stream);
            else if (!inStream && beforeScans && m == kApp13 && data.at < streamEnd)
                // The captions of a Photoshop segment cut short by the end of
                // the file are read as far as they go.
                readMetadata(window, m, Data{data.at, streamEnd - data.at}, true, stream);
        } else if (JpegMarkers::isStartOfFrame(m) && !stream.frameMarker && inStream && data.length >= 6) {
            const unsigned char* frame = window.exactly(data.at, 6);
            if (frame) {
                stream.frameMarker = m;
                stream.frameCodeAt = code;
                stream.height = (unsigned(frame[1]) << 8) | frame[2];
                stream.width = (unsigned(frame[3]) << 8) | frame[4];
                frameComponents = frame[5];
            }
        } else if (m == JpegMarkers::kStartOfScan && beforeScans) {
            // libjpeg reads the whole stream before the first row when it
            // has several scans, and keeps the segments it meets.
            const unsigned char* components = data.length >= 1 ? window.exactly(data.at, 1) : nullptr;
            readsOn = progressiveFrame(stream.frameMarker) || (components && components[0] < frameComponents);
            stream.scanned = true;
        }
        if (!walk.passSegment(segment))
            break;
        if (!stream.scanned)
            next = walk.position();
    }
    std::sort(stream.shownAsDnl.begin(), stream.shownAsDnl.end());
    return stream;
}

JpegLibraryStream JpegLibraryStream::walkFile(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen() || file.size() < 4)
        return {};
    PictureFileWindow window(file);
    return walk(window, 2, window.size()); // past the start-of-image marker
}

void JpegLibraryStream::cover(std::uint64_t offset, unsigned char* bytes, std::size_t count) const
{
    for (auto it = std::lower_bound(shownAsDnl.begin(), shownAsDnl.end(), offset);
         it != shownAsDnl.end() && *it < offset + count; ++it)
        bytes[*it - offset] = kShownMarker;
}

} // namespace Vesk
