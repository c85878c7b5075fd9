// Makers' notes: notes in each layout written here, the fields their tags
// set, the Nikon white-balance block scrambled with the published tables, and
// damaged notes that must end their walk.

#include "RawDecoderTestSupport.h"

#include <QFile>

#include <cstring>
#include <string>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Bytes in one byte order.
class Bytes {
public:
    explicit Bytes(bool bigEndian) : m_big(bigEndian) {}
    // The cast keeps only the low eight bits, which u16 relies on: it passes the whole value and
    // lets this drop the upper part. 0x1234 becomes 12 34 in big-endian order and 34 12 in
    // little-endian.
    Bytes& u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Bytes& u16(unsigned v) { return m_big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return m_big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    Bytes& bytes(const std::vector<std::uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); return *this; }
    Bytes& zeros(std::size_t n) { data.resize(data.size() + n); return *this; }
    // Overwrites four bytes that were written earlier and adds none, so `at + 4` must not pass the
    // current size. It is how an offset is filled in once its target's place is known: a zero goes
    // in first and the real value later. Big-endian shifts run 24, 16, 8, 0 and little-endian ones
    // 0, 8, 16, 24.
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<std::uint8_t>(m_big ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    std::size_t size() const { return data.size(); }
    bool big() const { return m_big; }
    std::vector<std::uint8_t> data;

private:
    bool m_big;
};

struct NoteEntry {
    std::uint16_t tag;
    std::uint16_t type;
    // Written as given and not checked against `value`, so a damaged note can declare far more
    // data than it holds.
    std::uint32_t count;
    std::vector<std::uint8_t> value;   // in the note's byte order
};

const int kTypeSize[] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// A directory (count, entries, next 0) appended at the end of `b`; values of
// more than four bytes follow it, their offsets taken from `base` (a file
// position).
void appendDirectory(Bytes& b, std::size_t base, const std::vector<NoteEntry>& entries, std::uint32_t countOverride = 0)
{
    // An override of 0 means the real number of entries. Any other value changes only the stored
    // count, never the entries that follow, so a directory can claim 1001 entries and hold one.
    b.u16(countOverride ? countOverride : static_cast<unsigned>(entries.size()));
    // Position of each entry's value field, kept in entry order so that the second loop can patch
    // the fields by the same index.
    std::vector<std::size_t> offsetSlots;
    for (const NoteEntry& e : entries) {
        b.u16(e.tag).u16(e.type).u32(e.count);
        offsetSlots.push_back(b.size());
        std::vector<std::uint8_t> inline4 = e.value;
        // Short values sit at the front of the four-byte field with zeros after them, in either
        // byte order. A single big-endian word 512 is stored as 02 00 00 00.
        inline4.resize(4);
        if (e.value.size() > 4)
            b.u32(0);
        else
            b.bytes(inline4);
    }
    b.u32(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() <= 4)
            continue;
        // The offset has to be taken before the value is appended, while the buffer's end is still
        // where the value will start. In a plain note with two entries the directory covers bytes
        // 24 to 53, so a value placed at 54 gets the offset 54 - 4 = 50.
        b.put32(offsetSlots[i], static_cast<std::uint32_t>(b.size() - base));
        b.bytes(entries[i].value);
    }
}

std::vector<std::uint8_t> words(bool big, const std::vector<unsigned>& values)
{
    Bytes b(big);
    for (unsigned v : values)
        b.u16(v);
    return b.data;
}

std::vector<std::uint8_t> longs(bool big, const std::vector<std::uint32_t>& values)
{
    Bytes b(big);
    for (std::uint32_t v : values)
        b.u32(v);
    return b.data;
}

std::vector<std::uint8_t> textBytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The layouts differ in what precedes the directory and in where its offsets count from: nothing
// and the file's base, a 12-byte header and the note's start, or a 10-byte header and the TIFF
// header that follows it.
enum class Layout { Plain, Olympus, Nikon };

// Where notes start in the test files; the file's TIFF base lies before it.
constexpr std::size_t kNoteStart = 24;
// Neither zero nor equal to kNoteStart, so offsets counted from the file's first byte, from this
// base or from the note's start all give different results.
constexpr std::size_t kFileBase = 4;

// A file holding a note of `layout` at kNoteStart.
std::vector<std::uint8_t> noteFile(Layout layout, bool big, const std::vector<NoteEntry>& entries,
                                   std::uint32_t countOverride = 0)
{
    Bytes b(big);
    b.zeros(kNoteStart);
    switch (layout) {
    case Layout::Plain:
        appendDirectory(b, kFileBase, entries, countOverride);
        break;
    case Layout::Olympus:
        // The length is passed to keep the closing zero byte, which a plain C string would lose.
        // The signature, order mark and version word take 12 bytes, but offsets still count from
        // the start of the note.
        b.text(std::string("OLYMPUS\0", 8)).text(big ? "MM" : "II").u16(3);
        appendDirectory(b, kNoteStart, entries, countOverride);
        break;
    case Layout::Nikon: {
        b.text(std::string("Nikon\0\x02\x10\0\0", 10));
        // Offsets count from the order mark after the ten signature bytes, at 24 + 10 = 34, and
        // not from the signature itself.
        const std::size_t header = b.size();
        // The 8 is the directory's offset from this inner header: two bytes of order mark, two for
        // 42 and four for the offset itself, so the directory follows at once.
        b.text(big ? "MM" : "II").u16(42).u32(8);
        appendDirectory(b, header, entries, countOverride);
        break;
    }
    }
    return b.data;
}

// Sets make, byte order and raw count before the walk, because the tests depend on how tags are
// read for a given make. The checks inside are EXPECTs, so the decoder is returned even after a
// failure and the caller's own checks still run.
std::unique_ptr<RawDecoder> readNote(const std::vector<std::uint8_t>& file, const char* make,
                                     std::uint16_t order = 0x4949, int rawCount = 0)
{
    auto d = decoderOver(file);
    std::snprintf(d->make, sizeof d->make, "%s", make);
    d->byteOrder = order;
    d->rawCount = rawCount;
    const ProtectedRun run = runCaptured(*d, [&] {
        // The walk begins at the current file position, so the seek has to come first. The note's
        // position is not passed as an argument.
        d->seek(kNoteStart);
        d->read_maker_note(kFileBase, 0);
    });
    EXPECT_EQ(run.code, 0) << run.messages;
    // Matters most for big-endian notes read with the default 0x4949: the note's own order must
    // not leak into what is read after it.
    EXPECT_EQ(d->byteOrder, order) << "the byte order on entry comes back";
    return d;
}

// --- Offset bases ---------------------------------------------------------------------------

struct BaseCase {
    const char* name;
    Layout layout;
    bool big;
    std::size_t thumbBase;   // where the note's offsets count from
};

class RawMakerNoteBase : public testing::TestWithParam<BaseCase> {};

// A colour matrix held outside the entry and a thumbnail offset both count
// from the layout's base.
TEST_P(RawMakerNoteBase, OffsetsCountFromTheLayoutsBase)
{
    const BaseCase& c = GetParam();
    // Nine words take 18 bytes, too many for the entry, so the matrix is reached only through its
    // offset. The words are signed and scaled by 256: 0xFF00 is -256 and gives -1, and 1280 gives
    // 5.
    std::vector<unsigned> matrix = {256, 0xFF00, 512, 0, 768, 0, 128, 0, 1280};
    const auto file = noteFile(c.layout, c.big,
                               {{0x88, 4, 1, longs(c.big, {100})}, {0x1011, 3, 9, words(c.big, matrix)}});
    auto d = readNote(file, "Maker");
    // The expected positions are 104 for the plain layout, 124 for Olympus and 134 for Nikon.
    EXPECT_EQ(d->thumbOffset, static_cast<int>(c.thumbBase + 100));
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[0][0], 1.0f);
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[0][1], -1.0f);
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[0][2], 2.0f);
    // The matrix is stored row by row, so the element at row 1, column 1 is the fifth word, 768 /
    // 256 = 3.
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[1][1], 3.0f);
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[2][0], 0.5f);
    EXPECT_FLOAT_EQ(d->embeddedColorMatrix[2][2], 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RawMakerNoteBase,
                         testing::Values(BaseCase{"plain", Layout::Plain, false, kFileBase},
                                         BaseCase{"olympus", Layout::Olympus, true, kNoteStart},
                                         BaseCase{"nikon", Layout::Nikon, true, kNoteStart + 10}),
                         [](const testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

TEST(RawMakerNote, NikonHeaderWithoutFortyTwoIsIgnored)
{
    auto file = noteFile(Layout::Nikon, true, {{0x10, 4, 1, longs(true, {77})}});
    // The inner header starts 10 bytes into the note. Its number follows the two-byte order mark,
    // and being big-endian it has its low byte at 13.
    file[kNoteStart + 13] = 43;
    auto d = readNote(file, "NIKON CORPORATION");
    // Tag 0x10 would have set this field to 77, so 0 shows that the directory was not read.
    EXPECT_EQ(d->uniqueId, 0u);
}

TEST(RawMakerNote, MoreThanThousandEntriesIsIgnored)
{
    const std::vector<NoteEntry> entries = {{0x10, 4, 1, longs(false, {77})}};
    // Both sides of the limit use the same single entry, so only the declared count can explain
    // the different results.
    EXPECT_EQ(readNote(noteFile(Layout::Plain, false, entries, 1001), "Maker")->uniqueId, 0u);
    // A thousand is still read (the walk ends at the end of the file).
    EXPECT_EQ(readNote(noteFile(Layout::Plain, false, entries, 1000), "Maker")->uniqueId, 77u);
}

TEST(RawMakerNote, NotesThatAreNotDirectoriesAreSkipped)
{
    for (const char* head : {"KDK", "VER", "IIII", "MMMM"}) {
        Bytes b(false);
        b.zeros(kNoteStart).text(head).zeros(10);
        auto d = readNote(b.data, "Maker");
        EXPECT_EQ(d->cameraMultipliers[0], 0.0f) << head;
    }
    // A Nokia file has no note to read.
    auto d = readNote(noteFile(Layout::Plain, false, {{0x10, 4, 1, longs(false, {77})}}), "Nokia");
    // The same entry sets 77 under the make "Maker" in the test above, so the make alone causes
    // the 0 here.
    EXPECT_EQ(d->uniqueId, 0u);
}

// --- White balance tags ----------------------------------------------------------------------

TEST(RawMakerNote, PentaxTagsSetBlueAndRedWhereCanonsMeanNothing)
{
    // Both words are scaled by 256: 512 gives 2 for blue, element 2, and 768 gives 3 for red,
    // element 0.
    const std::vector<NoteEntry> entries = {{0x1B, 3, 1, words(false, {512})}, {0x1C, 3, 1, words(false, {768})}};
    auto pentax = readNote(noteFile(Layout::Plain, false, entries), "PENTAX Corporation");
    EXPECT_FLOAT_EQ(pentax->cameraMultipliers[2], 2.0f);
    EXPECT_FLOAT_EQ(pentax->cameraMultipliers[0], 3.0f);
    auto canon = readNote(noteFile(Layout::Plain, false, entries), "Canon");
    for (float m : canon->cameraMultipliers)
        EXPECT_EQ(m, 0.0f);
}

struct CanonColorCase {
    // In 16-bit words, while `skip` and `gap` are in bytes. The count also tells the decoder where
    // the multipliers lie, so each case pairs a count with its own offset.
    std::uint32_t count;
    std::size_t skip;
    std::size_t gap;   // between the white-balance and small-raw words
};

class RawMakerNoteCanonColor : public testing::TestWithParam<CanonColorCase> {};

TEST_P(RawMakerNoteCanonColor, WordsStoredRedGreenGreenBlue)
{
    const CanonColorCase& c = GetParam();
    Bytes value(false);
    // Each group of four words takes 8 bytes, so the second starts at skip + 8 + gap. For the
    // count 582 that is 50 + 8 + 22 = 80.
    value.zeros(c.skip).u16(2000).u16(1000).u16(1001).u16(1500).zeros(c.gap).u16(900).u16(500).u16(501).u16(700);
    // Fills the value up to the declared count. The bytes written so far must not exceed count *
    // 2, or the unsigned subtraction wraps; for 582 it is 1164 - 88 = 1076.
    value.zeros(c.count * 2 - value.size());
    auto d = readNote(noteFile(Layout::Plain, false, {{0x4001, 3, c.count, value.data}}), "Canon");
    EXPECT_EQ(d->cameraMultipliers[0], 2000);
    EXPECT_EQ(d->cameraMultipliers[1], 1000);
    // The third word is the second green and belongs in element 3. Blue comes last in the file but
    // goes to element 2.
    EXPECT_EQ(d->cameraMultipliers[3], 1001);
    EXPECT_EQ(d->cameraMultipliers[2], 1500);
    EXPECT_EQ(d->ycbcrMultipliers[0], 900);
    EXPECT_EQ(d->ycbcrMultipliers[1], 500);
    EXPECT_EQ(d->ycbcrMultipliers[3], 501);
    EXPECT_EQ(d->ycbcrMultipliers[2], 700);
}

INSTANTIATE_TEST_SUITE_P(Counts, RawMakerNoteCanonColor,
                         testing::Values(CanonColorCase{582, 50, 22}, CanonColorCase{653, 68, 22},
                                         CanonColorCase{5120, 142, 22}, CanonColorCase{1312, 126, 112},
                                         CanonColorCase{796, 126, 22}),
                         [](const testing::TestParamInfo<CanonColorCase>& info) {
                             // The name is built from the count alone, so two cases with the same
                             // count would clash.
                             return "count" + std::to_string(info.param.count);
                         });

TEST(RawMakerNote, CanonColorDataOf500WordsIsNotRead)
{
    Bytes value(false);
    // The word 2000 sits at byte 126, where the 796-word case has its red value, so reading this
    // block the same way would show up as 2000. The total is 126 + 2 + 872 = 1000 bytes, matching
    // the declared 500 words.
    value.zeros(126).u16(2000).zeros(500 * 2 - 128);
    auto d = readNote(noteFile(Layout::Plain, false, {{0x4001, 3, 500, value.data}}), "Canon");
    EXPECT_EQ(d->cameraMultipliers[0], 0.0f);
}

TEST(RawMakerNote, NikonVersion0100ReadsRedBlueGreenGreen)
{
    Bytes value(true);
    // Four version characters and 68 zeros put the first multiplier at byte 72. Here blue comes
    // second, before both greens.
    value.text("0100").zeros(68).u16(400).u16(300).u16(256).u16(257).zeros(16);
    auto d = readNote(noteFile(Layout::Nikon, true, {{0x97, 7, static_cast<std::uint32_t>(value.size()), value.data}}),
                      "NIKON CORPORATION");
    EXPECT_EQ(d->cameraMultipliers[0], 400);
    EXPECT_EQ(d->cameraMultipliers[2], 300);
    EXPECT_EQ(d->cameraMultipliers[1], 256);
    EXPECT_EQ(d->cameraMultipliers[3], 257);
}

// --- Nikon scrambled white balance -----------------------------------------------------------

// The tables from the decoder's data file, which the camera maker's files use.
bool loadNikonTables(std::uint8_t (&x0)[256], std::uint8_t (&x1)[256])
{
    QFile file(QStringLiteral(BRIVANE_RAW_DATA_DIR "/nikon_wb_tables.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Stays null until an X0 or X1 heading is met, so numbers ahead of a heading make the load
    // fail.
    std::uint8_t* table = nullptr;
    int n = 0;
    int filled = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.startsWith('#') || line.isEmpty())
            continue;
        if (line == QLatin1String("X0") || line == QLatin1String("X1")) {
            table = line == QLatin1String("X0") ? x0 : x1;
            n = 0;
            continue;
        }
        for (const QString& hex : line.split(' ', Qt::SkipEmptyParts)) {
            // Also stops a table with more than 256 values before it can write past its array.
            if (!table || n >= 256)
                return false;
            table[n++] = static_cast<std::uint8_t>(hex.toUInt(nullptr, 16));
            ++filled;
        }
    }
    // Both tables together hold 2 * 256 values. A file that ends early gives a smaller total, and
    // the test stops at its ASSERT_TRUE before using them.
    return filled == 512;
}

struct ScrambleCase {
    const char* name;
    int version;
    bool big;
    // In bytes from the start of the scrambled block, not from the start of the tag's value.
    std::size_t wordOffset;
    int order[4];   // element of each word read in turn
};

class RawMakerNoteNikonScrambled : public testing::TestWithParam<ScrambleCase> {};

TEST_P(RawMakerNoteNikonScrambled, BlockGivesBackItsMultipliers)
{
    const ScrambleCase& c = GetParam();
    std::uint8_t x0[256], x1[256];
    ASSERT_TRUE(loadNikonTables(x0, x1));
    const std::uint32_t serial = 4012345;
    const std::uint32_t shutterCount = 0x00012A3B;
    // The camera's plain block: recognisable words at every even offset,
    // four known multipliers at the version's offset.
    Bytes block(c.big);
    // The filler runs from 3000 to 3161, far from the multipliers, so words read at a wrong even
    // offset cannot pass for them. The block is 324 bytes long.
    for (int i = 0; i < 162; ++i)
        block.u16(static_cast<unsigned>(3000 + i));
    const unsigned multipliers[4] = {510, 256, 257, 390};
    for (int k = 0; k < 4; ++k) {
        // A two-byte buffer puts the word in the block's byte order, so the copy below needs no
        // case for endianness.
        Bytes w(c.big);
        w.u16(multipliers[k]);
        block.data[c.wordOffset + 2 * k] = w.data[0];
        block.data[c.wordOffset + 2 * k + 1] = w.data[1];
    }
    // Scrambled as the camera stores it.
    const std::uint8_t keyBytes[4] = {0x00, 0x01, 0x2A, 0x3B};
    // The low byte of 4012345 (0x3D3939) is 0x39, so this is entry 0x39 of the first table.
    std::uint8_t ci = x0[serial & 0xFF];
    std::uint8_t cj = x1[keyBytes[0] ^ keyBytes[1] ^ keyBytes[2] ^ keyBytes[3]];
    std::uint8_t ck = 0x60;
    for (std::uint8_t& b : block.data) {
        // The sum is computed as int and cut to eight bits. cj must be updated before the XOR and
        // ck after it, so the first byte is masked with x1[0x10] + x0[0x39] * 0x60, modulo 256.
        // The mask never depends on the data, so running the same steps again restores the block.
        cj = static_cast<std::uint8_t>(cj + ci * ck);
        b ^= cj;
        ++ck;
    }
    Bytes version(c.big);
    // Gives the four characters "0204" for version 204. The scrambled block then starts at byte
    // 284 of the value, or at byte 4 for version 205, which has no filler before it.
    version.text(std::to_string(c.version).insert(0, "0")).zeros(c.version == 205 ? 0 : 280).bytes(block.data);
    // The serial number comes before the scrambled block and the shutter count after it, so a walk
    // in entry order has both parts of the key only once it is past tag 0x97.
    const auto file = noteFile(Layout::Nikon, c.big,
                               {{0x1D, 2, 8, textBytes(std::string("4012345\0", 8))},
                                {0x97, 7, static_cast<std::uint32_t>(version.size()), version.data},
                                {0xA7, 4, 1, longs(c.big, {shutterCount})}});
    auto d = readNote(file, "NIKON CORPORATION");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d->cameraMultipliers[c.order[k]], multipliers[k]) << "word " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RawMakerNoteNikonScrambled,
    testing::Values(ScrambleCase{"v204", 204, true, 6, {0, 1, 3, 2}},
                    ScrambleCase{"v205_unskipped", 205, false, 14, {0, 1, 3, 2}},
                    ScrambleCase{"v209_odd_index", 209, true, 10, {1, 0, 2, 3}},
                    ScrambleCase{"v211_index_17", 211, false, 16, {1, 0, 2, 3}}),
    [](const testing::TestParamInfo<ScrambleCase>& info) { return std::string(info.param.name); });

// --- Damaged notes ---------------------------------------------------------------------------

// Walks whose steps do not advance, or that search beyond the end of the
// file, end without a fault.
TEST(RawMakerNote, DamagedNotesEndTheirWalk)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* make;
    };
    Bytes stalled(false);
    stalled.zeros(22);
    // Each record is 4 + 14 + 4 = 22 bytes and ends in a size of 0, so a walk that steps by that
    // size would stay where it is. The entry declares 1000 bytes, so the declared end is not
    // reached either.
    for (int i = 0; i < 4; ++i)
        stalled.u32(1).zeros(14).u32(0);   // record size 0
    Bytes search(false);
    // The value holds 32 bytes, but its entry declares 0xFFFFFFF0, so a search bounded only by the
    // count would run almost 4 GB past the file.
    search.u16(0xAAAA).zeros(30);
    Bytes konica(true);
    konica.zeros(kNoteStart).text("MLY").zeros(40);
    const std::vector<Case> cases = {
        {"record of size 0", noteFile(Layout::Plain, false, {{0xE01, 7, 1000, stalled.data}}), "Maker"},
        {"orientation search past the end",
         noteFile(Layout::Plain, false, {{0xD, 7, 0xFFFFFFF0u, search.data}}), "Maker"},
        {"white-balance scan past the end", konica.data, "Minolta"},
    };
    for (const Case& c : cases) {
        // Set up by hand and not through readNote, because dataOffset has to be in place before
        // the walk starts.
        auto d = decoderOver(c.file);
        std::snprintf(d->make, sizeof d->make, "%s", c.make);
        // Puts the image data about 1 GB in, far beyond these small files, so the scan for white
        // balance has to end at the end of the file and not at this limit.
        d->dataOffset = 1 << 30;
        const ProtectedRun run = runCaptured(*d, [&] {
            d->seek(kNoteStart);
            d->read_maker_note(kFileBase, 0);
        });
        EXPECT_EQ(run.code, 0) << c.name;
    }
}

TEST(RawMakerNote, EveryPrefixReadsWithoutFault)
{
    Bytes v(true);
    v.text("0100").zeros(100);
    // The last entry's offset, 8, counts from the inner header and leads back to the start of this
    // same directory, so the whole file also covers a note that refers to itself.
    const auto file = noteFile(Layout::Nikon, true,
                               {{0x1D, 2, 8, textBytes(std::string("4012345\0", 8))},
                                {0x97, 7, static_cast<std::uint32_t>(v.size()), v.data},
                                {0x4001, 3, 582, std::vector<std::uint8_t>(1164, 1)},
                                {0x2040, 4, 1, longs(true, {8})}});
    // Steps of 7 bytes place the cuts at different points inside the 12-byte entries. They start
    // with an empty file, include some that end before the note begins, and reach the full 1372
    // bytes.
    for (std::size_t n = 0; n <= file.size(); n += 7) {
        auto d = decoderOver(std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
        const ProtectedRun run = runCaptured(*d, [&] {
            d->seek(kNoteStart);
            d->read_maker_note(kFileBase, 0);
        });
        EXPECT_EQ(run.code, 0) << "cut at " << n;
    }
}

// A Minolta note holds no directory: the multipliers are found among the
// words before the image data.
TEST(RawMakerNote, MinoltaScanFindsTheMultipliers)
{
    Bytes b(true);
    // The multipliers stand in the order red, blue, green, green. The 7 and the 9 around them are
    // neighbours that must not be taken as part of the group.
    b.zeros(kNoteStart).text("MLY0").zeros(6).u16(7).u16(400).u16(300).u16(256).u16(256).u16(9).zeros(20);
    auto d = decoderOver(b.data);
    // The scan stops at the image data, so this must lie beyond the words; the end of the file,
    // 66, leaves all of them in range.
    d->dataOffset = static_cast<int>(b.size());
    ASSERT_EQ(runCaptured(*d, [&] {
                  d->seek(kNoteStart);
                  d->read_maker_note(kFileBase, 0);
              }).code,
              0);
    EXPECT_EQ(d->cameraMultipliers[0], 400);
    EXPECT_EQ(d->cameraMultipliers[1], 256);
    EXPECT_EQ(d->cameraMultipliers[2], 300);
    EXPECT_EQ(d->cameraMultipliers[3], 256);
}

// Olympus notes hang an image-processing directory whose tags carry 0x2040
// in their upper half, and a thumbnail directory.
TEST(RawMakerNote, OlympusSubDirectories)
{
    const bool big = false;
    Bytes b(big);
    b.zeros(kNoteStart).text(std::string("OLYMPUS\0", 8)).text("II").u16(3);
    // Main directory: 0x2020 and 0x2040 as LONG offsets from the note start.
    b.u16(2);
    b.u16(0x2020).u16(4).u32(1);
    // The sub-directories come later in the buffer, so their offsets start as 0 and the slots are
    // remembered for patching.
    const std::size_t thumbSlot = b.size();
    b.u32(0);
    b.u16(0x2040).u16(4).u32(1);
    const std::size_t processingSlot = b.size();
    b.u32(0).u32(0);
    // The main directory ends at byte 66, so the thumbnail directory gets the offset 66 - 24 = 42.
    // It is 30 bytes long, which puts the processing directory at offset 72.
    b.put32(thumbSlot, static_cast<std::uint32_t>(b.size() - kNoteStart));
    b.u16(2).u16(257).u16(4).u32(1).u32(900).u16(258).u16(4).u32(1).u32(4000).u32(0);
    b.put32(processingSlot, static_cast<std::uint32_t>(b.size() - kNoteStart));
    b.u16(2);
    // Two words fill the four-byte field exactly, so they are stored in the entry itself: 512 /
    // 256 = 2 and 384 / 256 = 1.5.
    b.u16(0x100).u16(3).u32(2).u16(512).u16(384);   // red then blue, over 256
    b.u16(0x600).u16(3).u32(4);
    const std::size_t blackSlot = b.size();
    b.u32(0).u32(0);
    // Four words need 8 bytes and go after the directory. Their offset, 102, counts from the
    // note's start and not from the sub-directory.
    b.put32(blackSlot, static_cast<std::uint32_t>(b.size() - kNoteStart));
    b.u16(64).u16(65).u16(66).u16(67);
    auto d = readNote(b.data, "OLYMPUS IMAGING CORP.");
    // The 900 is an offset and gets the note's start added, 24 + 900 = 924. The length below is
    // taken as it stands.
    EXPECT_EQ(d->thumbOffset, static_cast<int>(kNoteStart + 900));
    EXPECT_EQ(d->thumbLength, 4000);
    EXPECT_FLOAT_EQ(d->cameraMultipliers[0], 2.0f);
    EXPECT_FLOAT_EQ(d->cameraMultipliers[2], 1.5f);
    EXPECT_EQ(d->channelBlack[0], 64u);
    EXPECT_EQ(d->channelBlack[1], 65u);
    // The black levels are stored as red, green, green, blue, so the third word, 66, belongs to
    // the second green in element 3 and the last, 67, to blue in element 2.
    EXPECT_EQ(d->channelBlack[3], 66u);
    EXPECT_EQ(d->channelBlack[2], 67u);
}

} // namespace
