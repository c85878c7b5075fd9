#pragma once

// IPTC-NAA metadata in picture files, built and read byte by byte: datasets
// (standard and extended lengths), TIFF files whose first directory holds
// an IPTC-NAA entry (tag 33723) of any type, count and place, that entry
// added to a TIFF file another program wrote, a JPEG file given an APP13
// segment with the datasets ("Photoshop 3.0", resource 0x0404, as
// Photoshop and FreeImage write it), the datasets of a JPEG file's APP13
// read back without FreeImage, and FreeImage's IPTC tags of a bitmap.
// And the metadata of a photographer's TIFF file, with what a saved JPEG
// file must carry of it; a caption in other languages than English with its
// character set, and the text other programs read of a saved file. Needs
// FreeImage, GoogleTest and Qt's core.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace IptcFiles {

struct Dataset {
    unsigned record = 2;
    unsigned number = 0;
    QByteArray value;
    bool operator==(const Dataset& other) const
    {
        return record == other.record && number == other.number && value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Dataset& d)
{
    return out << d.record << ':' << d.number << " \"" << d.value.toStdString() << '"';
}

// 0x1C, record, number, a 16-bit length (big-endian) and the value.
inline QByteArray dataset(unsigned record, unsigned number, const QByteArray& value)
{
    QByteArray bytes;
    bytes.append(char(0x1C)).append(char(record)).append(char(number));
    bytes.append(char((value.size() >> 8) & 0xFF)).append(char(value.size() & 0xFF));
    return bytes + value;
}

inline QByteArray blockOf(const std::vector<Dataset>& datasets)
{
    QByteArray block;
    for (const Dataset& d : datasets)
        block += dataset(d.record, d.number, d.value);
    return block;
}

// The extended form: 0x8000 + `lengthBytes`, then the length in that many
// bytes (big-endian), then the value; `length` may differ from the value's
// size, as in a damaged block.
inline QByteArray extendedDataset(unsigned record, unsigned number, unsigned lengthBytes, std::uint64_t length,
                                  const QByteArray& value)
{
    QByteArray bytes;
    bytes.append(char(0x1C)).append(char(record)).append(char(number));
    bytes.append(char(0x80 | ((lengthBytes >> 8) & 0x7F))).append(char(lengthBytes & 0xFF));
    for (unsigned i = lengthBytes; i-- > 0;)
        bytes.append(char(i < 8 ? (length >> (8 * i)) & 0xFF : 0));
    return bytes + value;
}

// ------------------------------------------------------------------ TIFF

enum EntryType : unsigned { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kUndefined = 7 };

// Numbers in a file's byte order.
inline void putNumber(QByteArray& b, std::uint64_t v, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        b.append(char((v >> shift) & 0xFF));
    }
}

inline std::uint64_t getNumber(const QByteArray& b, std::int64_t at, int bytes, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(b[int(at + i)]);
        v |= byte << (8 * (bigEndian ? bytes - 1 - i : i));
    }
    return v;
}

// The IPTC-NAA entry of a TIFF file of tiffWithIptc: its type and count
// (by default the block's bytes in units of the type, rounded up: the block
// is padded with zeros), its bytes, and where they lie (by default right
// after the directory, or in the entry when they fit).
struct IptcEntry {
    unsigned type = kUndefined;
    QByteArray block;
    std::optional<std::uint64_t> count;
    std::optional<std::uint64_t> offset;
    bool bigEndian = false;
    bool bigTiff = false;
};

inline unsigned unitOf(unsigned type)
{
    return type == kShort ? 2 : type == kLong ? 4 : 1;
}

// A 2 x 2 grey picture of 8 bits a sample (every sample 0x40), uncompressed,
// one strip, with `entry` in its one directory.
inline QByteArray tiffWithIptc(const IptcEntry& entry)
{
    const bool be = entry.bigEndian;
    const bool big = entry.bigTiff;
    const int offsetBytes = big ? 8 : 4;
    const std::uint64_t unit = unitOf(entry.type);
    QByteArray block = entry.block;
    while (block.size() % int(unit))
        block.append('\0');
    const std::uint64_t count = entry.count.value_or(std::uint64_t(block.size()) / unit);

    QByteArray file = be ? QByteArray("MM") : QByteArray("II");
    putNumber(file, big ? 43 : 42, 2, be);
    if (big) {
        putNumber(file, 8, 2, be);
        putNumber(file, 0, 2, be);
    }
    const std::uint64_t pixelsAt = big ? 16 : 8;
    const std::uint64_t directoryAt = pixelsAt + 4;
    putNumber(file, directoryAt, offsetBytes, be);
    file.append(QByteArray(4, '\x40'));

    struct Field {
        unsigned tag, type;
        std::uint64_t value;
    };
    const std::vector<Field> fields = {
        {256, kShort, 2}, {257, kShort, 2}, {258, kShort, 8},        {259, kShort, 1}, {262, kShort, 1},
        {273, kLong, pixelsAt}, {277, kShort, 1}, {278, kShort, 2}, {279, kLong, 4},
    };
    const int entryBytes = big ? 20 : 12;
    const std::uint64_t entries = fields.size() + 1;
    const std::uint64_t blockAt = directoryAt + (big ? 8 : 2) + entries * entryBytes + offsetBytes;
    putNumber(file, entries, big ? 8 : 2, be);
    for (const Field& f : fields) {
        putNumber(file, f.tag, 2, be);
        putNumber(file, f.type, 2, be);
        putNumber(file, 1, big ? 8 : 4, be);
        QByteArray value;
        putNumber(value, f.value, int(unitOf(f.type)), be);
        file.append(value.leftJustified(offsetBytes, '\0'));
    }
    putNumber(file, 33723, 2, be);
    putNumber(file, entry.type, 2, be);
    putNumber(file, count, big ? 8 : 4, be);
    const bool inlined = !entry.offset && block.size() <= offsetBytes;
    if (inlined)
        file.append(block.leftJustified(offsetBytes, '\0'));
    else
        putNumber(file, entry.offset.value_or(blockAt), offsetBytes, be);
    putNumber(file, 0, offsetBytes, be); // no next directory
    if (!inlined)
        file.append(block);
    return file;
}

// A classic TIFF file (another program's) with an entry of `tag` and `type`
// whose values are `values` (padded with zeros to whole values of the type)
// added to its first directory: the directory is copied to the end of the
// file with the entry in its place, followed by the values unless they fit
// in the entry. The rest of the file stays where it was.
inline QByteArray withTiffEntry(QByteArray tiff, unsigned tag, unsigned type, QByteArray values)
{
    const bool be = tiff.startsWith("MM");
    const std::uint64_t directory = getNumber(tiff, 4, 4, be);
    const std::uint64_t count = getNumber(tiff, std::int64_t(directory), 2, be);
    std::vector<QByteArray> entries;
    for (std::uint64_t i = 0; i < count; ++i)
        entries.push_back(tiff.mid(int(directory + 2 + 12 * i), 12));
    const QByteArray next = tiff.mid(int(directory + 2 + 12 * count), 4);
    while (values.size() % int(unitOf(type)))
        values.append('\0');
    if (tiff.size() & 1)
        tiff.append('\0');
    const std::uint64_t newDirectory = std::uint64_t(tiff.size());
    const std::uint64_t valuesAt = newDirectory + 2 + 12 * (count + 1) + 4;
    const bool inEntry = values.size() <= 4;
    QByteArray added;
    putNumber(added, tag, 2, be);
    putNumber(added, type, 2, be);
    putNumber(added, std::uint64_t(values.size()) / unitOf(type), 4, be);
    if (inEntry)
        added.append(values.leftJustified(4, '\0'));
    else
        putNumber(added, valuesAt, 4, be);
    entries.push_back(added);
    std::stable_sort(entries.begin(), entries.end(), [be](const QByteArray& a, const QByteArray& b) {
        return getNumber(a, 0, 2, be) < getNumber(b, 0, 2, be);
    });
    putNumber(tiff, count + 1, 2, be);
    for (const QByteArray& e : entries)
        tiff.append(e);
    tiff.append(next);
    if (!inEntry)
        tiff.append(values);
    QByteArray header;
    putNumber(header, newDirectory, 4, be);
    tiff.replace(4, 4, header);
    return tiff;
}

// A classic TIFF file (another program's) with an IPTC-NAA entry of `type`
// added to its first directory, the block after it (withTiffEntry).
inline QByteArray withIptcEntry(QByteArray tiff, unsigned type, QByteArray block)
{
    return withTiffEntry(std::move(tiff), 33723, type, std::move(block));
}

// The picture of the file at `photo` as FreeImage writes it as a TIFF file,
// without IPTC, then with `block` added as an entry of `type` (as Photoshop
// writes it; FreeImage's own TIFF writer cuts the block short). Empty when
// the photo does not load.
inline QByteArray photoAsTiff(const QString& photo, unsigned type, const QByteArray& block)
{
    const QByteArray name = QFile::encodeName(photo);
    FIBITMAP* bitmap = FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0);
    if (!bitmap)
        return QByteArray();
    FreeImage_SetMetadata(FIMD_IPTC, bitmap, nullptr, nullptr);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray tiff;
    if (FreeImage_SaveToMemory(FIF_TIFF, bitmap, memory, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        tiff = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return tiff.isEmpty() ? tiff : withIptcEntry(tiff, type, block);
}

// ------------------------------------------------------------------ JPEG

// The most bytes of a run of Photoshop resources one APP13 segment holds
// after its "Photoshop 3.0" and zero.
constexpr int kPhotoshopSegmentRun = 65535 - 2 - 14;

// The JPEG file with APP13 segments holding `block` as Photoshop's IPTC
// resource (0x0404), right after its start marker: one segment, or, for a
// block longer than one holds, the run of the resource cut into segments of
// `runBytes` each (the last shorter), each with its own "Photoshop 3.0", as
// exiftool writes it.
inline QByteArray jpegWithIptc(const QByteArray& jpeg, const QByteArray& block,
                               int runBytes = kPhotoshopSegmentRun)
{
    QByteArray resource("8BIM\x04\x04\0\0", 8);
    putNumber(resource, std::uint64_t(block.size()), 4, true);
    resource += block;
    if (resource.size() & 1)
        resource.append('\0');
    QByteArray segments;
    for (int at = 0; at < resource.size(); at += runBytes) {
        const QByteArray body = QByteArray("Photoshop 3.0", 14) + resource.mid(at, runBytes);
        segments += QByteArray("\xFF\xED");
        putNumber(segments, std::uint64_t(body.size()) + 2, 2, true);
        segments += body;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// The APP13 segments of the file before its first scan, each whole (marker
// and length included), in their order.
inline std::vector<QByteArray> jpegApp13Segments(const QByteArray& file)
{
    std::vector<QByteArray> segments;
    for (int at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF;) {
        const unsigned marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = int(getNumber(file, at + 2, 2, true));
        if (marker == 0xED)
            segments.push_back(file.mid(at, 2 + length));
        at += 2 + length;
    }
    return segments;
}

// The datasets of the first IPTC resource of the file's Photoshop segments
// (APP13 "Photoshop 3.0") before its first scan, their resources taken as
// one run, read from its bytes; every length checked, reading stops at the
// first one that is not whole.
inline std::vector<Dataset> jpegIptcDatasets(const QByteArray& file)
{
    const auto byte = [](const QByteArray& b, std::int64_t at) { return static_cast<unsigned char>(b[int(at)]); };
    std::vector<Dataset> datasets;
    const QByteArray photoshop("Photoshop 3.0", 14);
    QByteArray run;
    for (const QByteArray& segment : jpegApp13Segments(file))
        if (segment.mid(4).startsWith(photoshop))
            run += segment.mid(4 + photoshop.size());
    QByteArray block;
    for (std::int64_t at = 0; at + 12 <= run.size() && run.mid(int(at), 4) == "8BIM";) {
        const unsigned id = unsigned(getNumber(run, at + 4, 2, true));
        std::int64_t p = at + 6;
        const std::int64_t nameBytes = 1 + byte(run, p);
        p += nameBytes + (nameBytes & 1);
        if (p + 4 > run.size())
            break;
        const std::int64_t size = std::int64_t(getNumber(run, p, 4, true));
        if (p + 4 + size > run.size())
            break;
        if (id == 0x0404) {
            block = run.mid(int(p + 4), int(size));
            break;
        }
        at = p + 4 + size + (size & 1);
    }
    for (std::int64_t at = 0; at + 5 <= block.size() && byte(block, at) == 0x1C;) {
        std::uint64_t length = getNumber(block, at + 3, 2, true);
        std::int64_t value = at + 5;
        if (length & 0x8000) {
            const int bytes = int(length & 0x7FFF);
            if (bytes < 1 || bytes > 8 || value + bytes > block.size())
                break;
            length = getNumber(block, value, bytes, true);
            value += bytes;
        }
        if (length > std::uint64_t(block.size() - value))
            break;
        datasets.push_back({byte(block, at + 1), byte(block, at + 2), block.mid(int(value), int(length))});
        at = value + std::int64_t(length);
    }
    return datasets;
}

// The values of the datasets of `record`:`number`, in order.
inline std::vector<QByteArray> valuesOf(const std::vector<Dataset>& datasets, unsigned number, unsigned record = 2)
{
    std::vector<QByteArray> values;
    for (const Dataset& d : datasets)
        if (d.record == record && d.number == number)
            values.push_back(d.value);
    return values;
}

// -------------------------------------------------------------- FreeImage

struct Tag {
    unsigned id = 0;
    unsigned type = 0;
    unsigned count = 0;
    unsigned length = 0;
    QByteArray value;
    bool operator==(const Tag& o) const
    {
        return id == o.id && type == o.type && count == o.count && length == o.length && value == o.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Tag& t)
{
    return out << "id " << t.id << " type " << t.type << " count " << t.count << " length " << t.length << " \""
               << t.value.toStdString() << '"';
}

// The bitmap's tags of FreeImage's IPTC model, by key.
inline std::map<std::string, Tag> iptcTags(FIBITMAP* bitmap)
{
    std::map<std::string, Tag> tags;
    FITAG* tag = nullptr;
    FIMETADATA* walk = FreeImage_FindFirstMetadata(FIMD_IPTC, bitmap, &tag);
    if (!walk)
        return tags;
    do {
        Tag t;
        t.id = FreeImage_GetTagID(tag);
        t.type = FreeImage_GetTagType(tag);
        t.count = FreeImage_GetTagCount(tag);
        t.length = FreeImage_GetTagLength(tag);
        t.value = QByteArray(static_cast<const char*>(FreeImage_GetTagValue(tag)), int(t.length));
        tags[FreeImage_GetTagKey(tag)] = t;
    } while (FreeImage_FindNextMetadata(walk, &tag));
    FreeImage_FindCloseMetadata(walk);
    return tags;
}

// The value of the bitmap's IPTC tag `key`; empty without one.
inline QByteArray iptcValue(FIBITMAP* bitmap, const char* key)
{
    const std::map<std::string, Tag> tags = iptcTags(bitmap);
    const auto it = tags.find(key);
    return it == tags.end() ? QByteArray() : it->second.value;
}

// ------------------------------------------------ a photographer's captions

// What a photographer's tools write: the record version, a caption, three
// keywords, a by-line and a copyright notice.
inline std::vector<Dataset> captionDatasets()
{
    return {
        {2, 0, QByteArray("\x00\x04", 2)},
        {2, 120, "Harbour at dusk, three exposures"},
        {2, 25, "harbour"},
        {2, 25, "dusk"},
        {2, 25, "boats"},
        {2, 80, "Ann Smith"},
        {2, 116, "(c) 2024 Ann Smith"},
    };
}

inline std::vector<QByteArray> sorted(std::vector<QByteArray> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

inline std::vector<QByteArray> splitKeywords(const QByteArray& joined)
{
    const QList<QByteArray> parts = joined.split(';');
    return std::vector<QByteArray>(parts.begin(), parts.end());
}

// The saved JPEG file (its bytes, and the bitmap FreeImage loads of them)
// carries the captions of captionDatasets: FreeImage's tags, and the
// datasets of its APP13 segment, the keywords in their order.
inline void expectCaptions(const QByteArray& file, FIBITMAP* loaded)
{
    ASSERT_TRUE(loaded);
    EXPECT_EQ(iptcValue(loaded, "Caption-Abstract"), "Harbour at dusk, three exposures");
    EXPECT_EQ(sorted(splitKeywords(iptcValue(loaded, "Keywords"))), sorted({"harbour", "dusk", "boats"}));
    EXPECT_EQ(iptcValue(loaded, "By-line"), "Ann Smith");
    EXPECT_EQ(iptcValue(loaded, "CopyrightNotice"), "(c) 2024 Ann Smith");
    const std::vector<Dataset> written = jpegIptcDatasets(file);
    EXPECT_EQ(valuesOf(written, 120), std::vector<QByteArray>{"Harbour at dusk, three exposures"});
    EXPECT_EQ(valuesOf(written, 25), (std::vector<QByteArray>{"harbour", "dusk", "boats"}));
    EXPECT_EQ(valuesOf(written, 80), std::vector<QByteArray>{"Ann Smith"});
    EXPECT_EQ(valuesOf(written, 116), std::vector<QByteArray>{"(c) 2024 Ann Smith"});
}

// ------------------------------------------- text in any language, as read

// The coded character set (dataset 1:90) of UTF-8: ESC % G.
inline QByteArray utf8CharacterSet()
{
    return QByteArray("\x1b%G", 3);
}

// What a photographer's tools write of a caption in other languages than
// English: the character set UTF-8, the record version, a caption with an
// accent and Chinese characters, and three keywords in an order that is
// not alphabetical.
inline std::vector<Dataset> utf8CaptionDatasets()
{
    return {
        {1, 90, utf8CharacterSet()},
        {2, 0, QByteArray("\x00\x04", 2)},
        {2, 120, QStringLiteral("Caf\u00e9 au port, \u6e2f\u53e3").toUtf8()},
        {2, 25, "cups"},
        {2, 25, "colour"},
        {2, 25, "zebra"},
    };
}

// A caption and keywords longer than one JPEG segment holds, as a
// photographer's tools write them: the character set UTF-8, the record
// versions, a caption of about `captionBytes` bytes in French and Chinese
// and `keywords` keywords of about `keywordBytes` bytes each, each its own
// and numbered. The keywords come first, as exiftool writes the datasets in
// the order of their numbers, or the caption. Already in the order a saved
// file has them (the envelope, then record 2, each its version first).
inline std::vector<Dataset> longCaptionDatasets(bool keywordsFirst, int captionBytes = 30000, int keywords = 40,
                                                int keywordBytes = 1000)
{
    const QByteArray phrase = QStringLiteral("Caf\u00e9 au port, \u6e2f\u53e3, ").toUtf8();
    QByteArray caption;
    while (caption.size() + phrase.size() <= captionBytes)
        caption += phrase;
    std::vector<Dataset> words;
    for (int i = 0; i < keywords; ++i) {
        QByteArray word = "keyword " + QByteArray::number(i) + ' ';
        while (word.size() + phrase.size() <= keywordBytes)
            word += phrase;
        words.push_back({2, 25, word});
    }
    std::vector<Dataset> datasets = {
        {1, 0, QByteArray("\x00\x04", 2)}, {1, 90, QByteArray("\x1b%G", 3)}, {2, 0, QByteArray("\x00\x04", 2)}};
    if (!keywordsFirst)
        datasets.push_back({2, 120, caption});
    datasets.insert(datasets.end(), words.begin(), words.end());
    if (keywordsFirst)
        datasets.push_back({2, 120, caption});
    return datasets;
}

// More than the megabyte the program reads of a file's block: the record
// version, 2,088 keywords of 1000 bytes and a copyright notice last, 2,090
// datasets in two megabytes.
inline std::vector<Dataset> twoMegabyteDatasets()
{
    std::vector<Dataset> datasets = {{2, 0, QByteArray("\x00\x04", 2)}};
    for (int i = 0; i < 2088; ++i)
        datasets.push_back({2, 25, QByteArray::number(i).leftJustified(1000, 'k')});
    datasets.push_back({2, 116, "(c) Ann Smith"});
    return datasets;
}

// What other programs read of a saved file's IPTC, as exiftool reads it:
// the text of the datasets in UTF-8 when the character set (1:90) says
// ESC % G, else in Latin-1 (exiftool's default for IPTC).
struct ReadText {
    QByteArray characterSet; // the value of 1:90; empty without one
    QByteArray recordVersion; // of record 2
    QString caption;
    QStringList keywords;
    bool operator==(const ReadText& o) const
    {
        return characterSet == o.characterSet && recordVersion == o.recordVersion && caption == o.caption
            && keywords == o.keywords;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ReadText& t)
{
    out << "character set \"" << t.characterSet.toHex().toStdString() << "\", version "
        << t.recordVersion.toHex().toStdString() << ", caption \"" << t.caption.toStdString() << "\", keywords";
    for (const QString& k : t.keywords)
        out << " \"" << k.toStdString() << '"';
    return out;
}

inline ReadText readText(const std::vector<Dataset>& datasets)
{
    ReadText read;
    const std::vector<QByteArray> sets = valuesOf(datasets, 90, 1);
    read.characterSet = sets.empty() ? QByteArray() : sets.front();
    const bool utf8 = read.characterSet == utf8CharacterSet();
    const auto text = [utf8](const QByteArray& bytes) {
        return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    };
    const std::vector<QByteArray> versions = valuesOf(datasets, 0);
    read.recordVersion = versions.empty() ? QByteArray() : versions.front();
    const std::vector<QByteArray> captions = valuesOf(datasets, 120);
    read.caption = captions.empty() ? QString() : text(captions.front());
    for (const QByteArray& keyword : valuesOf(datasets, 25))
        read.keywords << text(keyword);
    return read;
}

// The same of the APP13 segment of a JPEG file's bytes.
inline ReadText readJpegText(const QByteArray& file)
{
    return readText(jpegIptcDatasets(file));
}

// The saved file reads as utf8CaptionDatasets say: the caption and the
// keywords in their order, in UTF-8 because the character set says so.
inline void expectUtf8Captions(const QByteArray& file)
{
    ReadText expected;
    expected.characterSet = utf8CharacterSet();
    expected.recordVersion = QByteArray("\x00\x04", 2);
    expected.caption = QStringLiteral("Caf\u00e9 au port, \u6e2f\u53e3");
    expected.keywords = QStringList{"cups", "colour", "zebra"};
    EXPECT_EQ(readJpegText(file), expected);
}

// The captions of a source that the window, the batch and the sharing copy
// save: UTF-8 ones (utf8CaptionDatasets), or a long caption and many
// keywords (longCaptionDatasets), more than one segment holds.
inline std::vector<Dataset> sourceCaptions(bool longCaption)
{
    return longCaption ? longCaptionDatasets(true) : utf8CaptionDatasets();
}

// The saved JPEG file holds the source's captions (sourceCaptions): the long
// block whole and in its order over two segments, or the UTF-8 ones as
// expectUtf8Captions reads them.
inline void expectSavedCaptions(const QByteArray& saved, bool longCaption)
{
    if (longCaption) {
        EXPECT_EQ(jpegIptcDatasets(saved), longCaptionDatasets(true));
        EXPECT_EQ(jpegApp13Segments(saved).size(), 2u);
    } else {
        expectUtf8Captions(saved);
    }
}

// A small JPEG file of FreeImage's with an APP13 segment holding the
// datasets.
inline QByteArray jpegWithDatasets(const std::vector<Dataset>& datasets)
{
    FIBITMAP* picture = FreeImage_Allocate(8, 8, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray jpeg;
    if (picture && FreeImage_SaveToMemory(FIF_JPEG, picture, memory, 0)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        jpeg = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    if (picture)
        FreeImage_Unload(picture);
    return jpeg.isEmpty() ? jpeg : jpegWithIptc(jpeg, blockOf(datasets));
}

// A 2 x 2 TIFF file (tiffWithIptc) with the datasets in an entry of 32-bit
// values of a big-endian file, as Photoshop writes it.
inline QByteArray tiffWithDatasets(const std::vector<Dataset>& datasets)
{
    IptcEntry entry;
    entry.type = kLong;
    entry.bigEndian = true;
    entry.block = blockOf(datasets);
    return tiffWithIptc(entry);
}

// A 2 x 2 TIFF file (tiffWithIptc) with the captions in an entry of `type`.
inline QByteArray captionedTiff(unsigned type = kUndefined, bool bigEndian = false, bool bigTiff = false)
{
    IptcEntry entry;
    entry.type = type;
    entry.block = blockOf(captionDatasets());
    entry.bigEndian = bigEndian;
    entry.bigTiff = bigTiff;
    return tiffWithIptc(entry);
}

} // namespace IptcFiles
