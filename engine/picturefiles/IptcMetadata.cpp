#include "picturefiles/IptcMetadata.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegStreamWalk.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace Vesk {
namespace Iptc {

namespace {

constexpr unsigned char kMarker = 0x1C;
constexpr unsigned kEnvelopeRecord = 1;
constexpr unsigned kApplicationRecord = 2;
constexpr unsigned kRecordVersion = 0;
constexpr unsigned kCodedCharacterSet = 90;
constexpr unsigned kSupplementalCategories = 20;
constexpr unsigned kKeywords = 25;

// FreeImage's JPEG writer writes a value's length in two bytes: longer
// values would claim the extended form.
constexpr int kLongestValue = 0x7FFF;

// The most bytes of datasets FreeImage's JPEG writer writes: it puts them
// all in one APP13 segment, which holds 65535 less the length field (2),
// "Photoshop 3.0" and its zero (14) and the resource's header (12), with
// the resource padded to an even length, and fails the whole save with
// more (measured with libfreeimage 3.18). It always writes a record version
// of its own first: 5 + 2 bytes.
constexpr std::size_t kSegmentDatasetBytes = 65506;
constexpr std::size_t kOwnRecordVersionBytes = 7;
constexpr std::size_t kDatasetHeaderBytes = 5;
// The bytes of a Photoshop segment of a JPEG file that carry its run of
// resources: 65535 less the length field (2) and "Photoshop 3.0" and its
// zero (14). A longer run goes on in the next segment.
constexpr std::size_t kSegmentRunBytes = 65519;
constexpr unsigned char kApp13 = 0xED;
// The IPTC-NAA resource: signature, number, an empty name and the 32-bit
// size of its data.
constexpr std::size_t kResourceHeaderBytes = 12;
// The most bytes of datasets jpegSegment writes: the resource whole within
// the run of resources a JPEG file's reader reads
// (ImageLibraryFile::kIptcBlockBound), its padding included.
constexpr std::size_t kWrittenBlockBytes = ImageLibraryFile::kIptcBlockBound - kResourceHeaderBytes;
// The extended form's count of length bytes that jpegSegment writes.
constexpr std::size_t kExtendedLengthBytes = 4;
// The record version of the standard's current edition (4), which writers
// write.
constexpr char kStandardRecordVersion[] = {0, 4};

// The keys of FreeImage's tags of record 2 (FreeImage 3.18, as its JPEG
// reader gives them), by dataset number; FreeImage writes these back under
// their own number.
struct KnownDataset {
    unsigned number;
    const char* key;
};
constexpr KnownDataset kKnownDatasets[] = {
    {0, "ApplicationRecordVersion"},
    {3, "ObjectTypeReference"},
    {4, "ObjectAttributeReference"},
    {5, "ObjectName"},
    {7, "EditStatus"},
    {8, "EditorialUpdate"},
    {10, "Urgency"},
    {12, "SubjectReference"},
    {15, "Category"},
    {20, "SupplementalCategories"},
    {22, "FixtureIdentifier"},
    {25, "Keywords"},
    {26, "ContentLocationCode"},
    {27, "ContentLocationName"},
    {30, "ReleaseDate"},
    {35, "ReleaseTime"},
    {37, "ExpirationDate"},
    {38, "ExpirationTime"},
    {40, "SpecialInstructions"},
    {42, "ActionAdvised"},
    {45, "ReferenceService"},
    {47, "ReferenceDate"},
    {50, "ReferenceNumber"},
    {55, "DateCreated"},
    {60, "TimeCreated"},
    {62, "DigitalCreationDate"},
    {63, "DigitalCreationTime"},
    {65, "OriginatingProgram"},
    {70, "ProgramVersion"},
    {75, "ObjectCycle"},
    {80, "By-line"},
    {85, "By-lineTitle"},
    {90, "City"},
    {92, "SubLocation"},
    {95, "Province-State"},
    {100, "Country-PrimaryLocationCode"},
    {101, "Country-PrimaryLocationName"},
    {103, "OriginalTransmissionReference"},
    {105, "Headline"},
    {110, "Credit"},
    {115, "Source"},
    {116, "CopyrightNotice"},
    {118, "Contact"},
    {120, "Caption-Abstract"},
    {122, "Writer-Editor"},
    {125, "RasterizedCaption"},
    {130, "ImageType"},
    {131, "ImageOrientation"},
    {135, "LanguageIdentifier"},
    {150, "AudioType"},
    {151, "AudioSamplingRate"},
    {152, "AudioSamplingResolution"},
    {153, "AudioDuration"},
    {154, "AudioOutcue"},
    {184, "JobID"},
    {185, "MasterDocumentID"},
    {186, "ShortDocumentID"},
    {187, "UniqueDocumentID"},
    {188, "OwnerID"},
    {200, "ObjectPreviewFileFormat"},
    {201, "ObjectPreviewFileVersion"},
    {202, "ObjectPreviewData"},
    {221, "Prefs"},
    {225, "ClassifyState"},
    {228, "SimilarityIndex"},
    {230, "DocumentNotes"},
    {231, "DocumentHistory"},
    {232, "ExifCameraInfo"},
};

const char* keyOf(unsigned number)
{
    for (const KnownDataset& known : kKnownDatasets)
        if (known.number == number)
            return known.key;
    return nullptr;
}

bool isJoined(unsigned number)
{
    return number == kKeywords || number == kSupplementalCategories;
}

// What FreeImage's JPEG writer makes of the dataset: the joined kinds are
// split at every ";" again, each part a dataset of its own.
std::size_t writtenBytes(const Dataset& dataset)
{
    std::size_t bytes = kDatasetHeaderBytes + std::size_t(dataset.value.size());
    if (isJoined(dataset.number))
        bytes += kDatasetHeaderBytes * std::size_t(dataset.value.count(';'));
    return bytes;
}

void setTag(FIBITMAP* bitmap, unsigned number, const char* key, FREE_IMAGE_MDTYPE type, const void* value,
            DWORD count, DWORD length)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return;
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagID(tag, static_cast<WORD>((kApplicationRecord << 8) | number));
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagCount(tag, count);
    FreeImage_SetTagLength(tag, length);
    if (FreeImage_SetTagValue(tag, value))
        FreeImage_SetMetadata(FIMD_IPTC, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
}

// The bytes of the dataset as jpegSegment writes it.
std::size_t encodedBytes(const Dataset& dataset)
{
    const std::size_t value = std::size_t(dataset.value.size());
    return kDatasetHeaderBytes + (value > std::size_t(kLongestValue) ? kExtendedLengthBytes : 0) + value;
}

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

void appendDataset(QByteArray& block, const Dataset& dataset)
{
    block.append(char(kMarker)).append(char(dataset.record)).append(char(dataset.number));
    const std::size_t value = std::size_t(dataset.value.size());
    if (value > std::size_t(kLongestValue)) {
        appendBigEndian(block, 0x8000 | kExtendedLengthBytes, 2);
        appendBigEndian(block, value, int(kExtendedLengthBytes));
    } else {
        appendBigEndian(block, value, 2);
    }
    block.append(dataset.value);
}

} // namespace

std::vector<Dataset> readDatasets(const QByteArray& block)
{
    std::vector<Dataset> datasets;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
    const std::size_t end = std::size_t(block.size());
    std::size_t at = 0;
    while (end - at >= kDatasetHeaderBytes && bytes[at] == kMarker) {
        const std::uint32_t field = FileByteOrder::be16(bytes + at + 3);
        std::size_t valueAt = at + kDatasetHeaderBytes;
        std::uint64_t length = field;
        if (field & 0x8000) {
            const std::size_t lengthBytes = field & 0x7FFF;
            if (lengthBytes == 0 || lengthBytes > 8 || end - valueAt < lengthBytes)
                break;
            length = 0;
            for (std::size_t i = 0; i < lengthBytes; ++i)
                length = (length << 8) | bytes[valueAt + i];
            valueAt += lengthBytes;
        }
        if (length > end - valueAt)
            break;
        Dataset dataset;
        dataset.record = bytes[at + 1];
        dataset.number = bytes[at + 2];
        dataset.value = block.mid(int(valueAt), int(length));
        datasets.push_back(std::move(dataset));
        at = valueAt + std::size_t(length);
    }
    return datasets;
}

void setMetadata(FIBITMAP* bitmap, const std::vector<Dataset>& datasets)
{
    if (!bitmap)
        return;
    std::map<unsigned, QByteArray> values;
    std::size_t room = kSegmentDatasetBytes - kOwnRecordVersionBytes;
    for (const Dataset& dataset : datasets) {
        if (dataset.record != kApplicationRecord || dataset.value.isEmpty() || dataset.value.size() > kLongestValue
            || !keyOf(dataset.number))
            continue;
        // FreeImage's own record version is the one written.
        if (dataset.number == kRecordVersion) {
            if (dataset.value.size() == 2)
                values[kRecordVersion] = dataset.value;
            continue;
        }
        const std::size_t bytes = writtenBytes(dataset);
        if (bytes > room)
            continue;
        room -= bytes;
        QByteArray& value = values[dataset.number];
        if (isJoined(dataset.number) && !value.isEmpty())
            value += ';' + dataset.value;
        else
            value = dataset.value;
    }
    for (const auto& [number, value] : values) {
        const char* key = keyOf(number);
        if (number == kRecordVersion) {
            const auto* b = reinterpret_cast<const unsigned char*>(value.constData());
            const auto version = static_cast<short>(FileByteOrder::be16(b));
            setTag(bitmap, number, key, FIDT_SSHORT, &version, 1, sizeof version);
            continue;
        }
        setTag(bitmap, number, key, FIDT_ASCII, value.constData(), DWORD(value.size()), DWORD(value.size()));
    }
}

QByteArray jpegSegment(const std::vector<Dataset>& datasets, std::size_t* leftOut)
{
    if (leftOut)
        *leftOut = 0;
    const Dataset* envelopeVersion = nullptr;
    const Dataset* characterSet = nullptr;
    const Dataset* version = nullptr;
    std::vector<const Dataset*> application;
    for (const Dataset& dataset : datasets) {
        if (dataset.record == kEnvelopeRecord) {
            if (dataset.number == kRecordVersion && !envelopeVersion)
                envelopeVersion = &dataset;
            else if (dataset.number == kCodedCharacterSet && !characterSet)
                characterSet = &dataset;
        } else if (dataset.record == kApplicationRecord) {
            if (dataset.number != kRecordVersion)
                application.push_back(&dataset);
            else if (!version)
                version = &dataset;
        }
    }
    const Dataset standardVersion{kApplicationRecord, kRecordVersion,
                                  QByteArray(kStandardRecordVersion, sizeof kStandardRecordVersion)};
    if (!version && !application.empty())
        version = &standardVersion;

    // Records in their order, as the standard has them, each record's
    // version first.
    std::vector<const Dataset*> ordered;
    for (const Dataset* first : {envelopeVersion, characterSet, version})
        if (first)
            ordered.push_back(first);
    ordered.insert(ordered.end(), application.begin(), application.end());
    QByteArray block;
    std::size_t room = kWrittenBlockBytes;
    for (const Dataset* dataset : ordered) {
        const std::size_t bytes = encodedBytes(*dataset);
        if (bytes > room) {
            if (leftOut)
                ++*leftOut;
            continue;
        }
        room -= bytes;
        appendDataset(block, *dataset);
    }
    if (block.isEmpty())
        return QByteArray();

    QByteArray resource("8BIM\x04\x04\x00\x00", 8); // the IPTC-NAA resource, no name
    appendBigEndian(resource, std::uint64_t(block.size()), 4);
    resource += block;
    if (resource.size() & 1)
        resource.append('\0');
    // The run of resources cut into segments, each of the most it holds
    // but the last, as readers join them again.
    QByteArray segments;
    for (int at = 0; at < resource.size(); at += int(kSegmentRunBytes)) {
        const QByteArray run = resource.mid(at, int(kSegmentRunBytes));
        segments.append(char(0xFF)).append(char(kApp13));
        const auto& signature = JpegStreamWalk::kPhotoshopSignature;
        appendBigEndian(segments, 2 + sizeof signature + std::uint64_t(run.size()), 2);
        segments.append(reinterpret_cast<const char*>(signature), int(sizeof signature));
        segments += run;
    }
    return segments;
}

} // namespace Iptc
} // namespace Vesk
