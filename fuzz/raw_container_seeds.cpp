// Seeds of fuzz_raw_identify for the containers that are not TIFF and for the
// makers' notes: one small file per container, and TIFF files whose EXIF
// directory holds a maker note of each layout.

#include "CanonRawEncoders.h"
#include "TiffWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace RawTestKit;

namespace {

// Builds small camera raw files in memory and writes them out as fuzzing inputs. Most are
// assembled as chained appends to a Bytes buffer, so a field's offset is the sum of what precedes
// it, and literal offsets and lengths hold only while the order and sizes of the appends stay as
// they are. Canon heaps go through appendHeap; a maker note is built first, often with
// noteDirectory, then wrapped by noteTiff. The finished bytes go to save, which needs the identify
// folder to exist already. writeRawContainerSeeds is the entry point, and the seeds share no
// state.
class Bytes {
public:
    explicit Bytes(bool bigEndian) : m_big(bigEndian) {}
    Bytes& u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Bytes& u16(unsigned v) { return m_big ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return m_big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f32(float f)
    {
        // Copying the bits gives the float's stored pattern, which u32 then writes in the buffer's
        // byte order; a cast to integer would convert the value instead.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    Bytes& text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    Bytes& bytes(const std::vector<std::uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); return *this; }
    Bytes& zeros(std::size_t n) { data.resize(data.size() + n); return *this; }
    // Only ever grows the buffer: if it is already n bytes or longer nothing happens, and the next
    // append lands at the current end rather than at n.
    Bytes& padTo(std::size_t n) { if (data.size() < n) data.resize(n); return *this; }
    // Overwrites four bytes already in the buffer, for fields whose value is known only later. It
    // never grows the buffer, so at + 4 must not exceed size().
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<std::uint8_t>(m_big ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    std::size_t size() const { return data.size(); }
    std::vector<std::uint8_t> data;

private:
    bool m_big;
};

// A file that can't be opened, for instance because the folder is absent, is skipped without a
// message. An existing file of the same name is replaced, so names must differ within the folder.
void save(const std::string& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = dir + "/identify/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// One heap entry. `value` counts only when `data` is empty; otherwise the length field gets the
// data's size and `value` is ignored.
struct Record {
    std::uint16_t type;
    std::vector<std::uint8_t> data;   // empty: the length field holds `value`
    std::uint32_t value = 0;
};

// A little-endian CIFF heap placed at `at` in `file`: the records' data, the
// directory and its offset in the last 4 bytes.
void appendHeap(Bytes& file, const std::vector<Record>& records)
{
    // Offsets count from here, not from the start of the file, so a heap built in its own buffer
    // can be embedded in another as record data without being changed.
    const std::size_t start = file.size();
    std::vector<std::uint32_t> offsets;
    for (const Record& r : records) {
        offsets.push_back(static_cast<std::uint32_t>(file.size() - start));
        file.bytes(r.data);
    }
    const std::uint32_t directory = static_cast<std::uint32_t>(file.size() - start);
    file.u16(static_cast<unsigned>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        // Ten bytes per entry: type, length or value, offset. Loop order ties entry i to
        // offsets[i]; a record without data gets the position reached so far, where it stored
        // nothing.
        file.u16(r.type).u32(r.data.empty() ? r.value : static_cast<std::uint32_t>(r.data.size())).u32(offsets[i]);
    }
    file.u32(directory);
}

std::vector<std::uint8_t> bytesOf(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> crwFile(int width, int height, bool lowBits, const char* model, std::uint32_t id)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    // Test ramp kept within 12 bits when low bits are stored apart, else within 10: at i = 200,
    // 1400 stays 1400 with lowBits and becomes 376 without.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>((i * 7) & (lowBits ? 0xFFF : 0x3FF));
    const std::vector<std::uint8_t> coded = encodeCrw(samples, width, height, 1, lowBits);
    Bytes file(false);
    // This header is 2 + 4 + 8 + 2 + 2 + 8 = 26 bytes, the number it states. It stands in place of
    // the first 26 bytes of `coded`, which are dropped below, so the coded data keeps its file
    // position.
    file.text("II").u32(26).text("HEAPCCDR").u16(1).u16(2).zeros(8);
    // The heap's first record holds the coded data, which the loader reads
    // from file offset 26 on.
    Bytes sizes(false);
    sizes.zeros(2).u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height));
    Bytes exposure(false);
    exposure.zeros(4).u16(160).zeros(2).u16(256).u16(64).zeros(2).u16(1).zeros(34);
    Bytes flip(false);
    flip.zeros(12).u32(90);
    // The NULs are appended as single chars because a NUL inside a plain literal would end the
    // string there. The result is make, NUL, model, NUL, zero-filled to 64 bytes.
    std::string names = std::string("Canon") + '\0' + model + '\0';
    names.resize(64, '\0');
    Bytes nested(false);
    const std::vector<Record> inner = {{0x1031, sizes.data}, {0x1810, flip.data}, {0x5834, {}, id}};
    appendHeap(nested, inner);
    appendHeap(file, {{0x2005, std::vector<std::uint8_t>(coded.begin() + 26, coded.end())},
                      {0x080A, bytesOf(names)},
                      {0x300B, nested.data},
                      {0x102A, exposure.data},
                      {0x1835, {}, 1},
                      {0x180E, {}, 1346675696},
                      {0x5029, {}, (50u << 16) | 2}});
    return file.data;
}

// `big` sets the byte order of the TIFF structure only. The note is stored as given, so the caller
// must already have encoded it in the order it needs.
std::vector<std::uint8_t> noteTiff(const char* make, const std::vector<std::uint8_t>& note, bool big = false)
{
    TiffWriter tiff(big);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, make);
    tiff.addAscii(ifd, 272, std::string(make) + " Camera");
    tiff.addLong(ifd, 256, {64});
    tiff.addLong(ifd, 257, {32});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {1});
    // One strip of exactly the size the tags above describe: 64 x 32 samples of 12 bits, 3072
    // bytes.
    tiff.addData(ifd, 273, 279, std::vector<std::uint8_t>(64 * 32 * 12 / 8, 0x5A));
    const int exif = tiff.addSubIfd(ifd, 34665);
    tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);
    return tiff.build();
}

// A note directory: entries of (tag, type, count, value bytes); values of
// more than four bytes follow the directory, at offsets from `base` (the
// directory's own position minus `directoryAt`).
struct NoteEntry {
    unsigned tag, type, count;
    std::vector<std::uint8_t> value;
};

// The directory takes 2 + 12n + 4 bytes, then the long values follow in entry order. With four
// entries and directoryAt 8, the first long value is at 8 + 54 = 62. `count` is written as given
// and not checked against the value's size.
std::vector<std::uint8_t> noteDirectory(bool big, std::size_t directoryAt, const std::vector<NoteEntry>& entries)
{
    Bytes b(big);
    b.u16(static_cast<unsigned>(entries.size()));
    std::vector<std::size_t> slots;
    for (const auto& e : entries) {
        b.u16(e.tag).u16(e.type).u32(e.count);
        // Remembers where the value field starts, since the offset of a long value is known only
        // after the whole directory is written.
        slots.push_back(b.size());
        std::vector<std::uint8_t> v = e.value;
        // Short values sit at the start of the four-byte field with zeros after them, in either
        // byte order, as TIFF requires.
        v.resize(4);
        b.bytes(e.value.size() > 4 ? std::vector<std::uint8_t>(4, 0) : v);
    }
    b.u32(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() <= 4)
            continue;
        b.put32(slots[i], static_cast<std::uint32_t>(directoryAt + b.size()));
        b.bytes(entries[i].value);
    }
    return b.data;
}

std::vector<std::uint8_t> words(bool big, std::initializer_list<unsigned> values)
{
    Bytes b(big);
    for (unsigned v : values)
        b.u16(v);
    return b.data;
}

void writeMakerNoteSeeds(const std::string& dir)
{
    // 1164 bytes are the 582 two-byte values that the 0x4001 entry declares; change both together.
    const std::vector<std::uint8_t> rggb(1164, 0x04);
    save(dir, "note_canon", noteTiff("Canon", noteDirectory(false, 0, {{0x10, 4, 1, {0x50, 0x02, 0, 0x80}},
                                                                  {0x4001, 3, 582, rggb},
                                                                  {0x9, 2, 8, bytesOf("Artist!")}})));
    Bytes nikon(true);
    // The explicit length 10 keeps the embedded NULs. A TIFF header of its own follows, and its
    // directory offset 8 is the directoryAt passed below, so value offsets count from "MM".
    nikon.text(std::string("Nikon\0\x02\x10\0\0", 10)).text("MM").u16(42).u32(8);
    Bytes version(true);
    version.text("0204").zeros(280 + 324);
    nikon.bytes(noteDirectory(true, 8, {{0x1D, 2, 8, bytesOf(std::string("4012345\0", 8))},
                                        {0x97, 7, static_cast<unsigned>(version.size()), version.data},
                                        {0xA7, 4, 1, {0, 1, 0x2A, 0x3B}},
                                        {0x0C, 5, 4, std::vector<std::uint8_t>(32, 1)}}));
    save(dir, "note_nikon", noteTiff("NIKON CORPORATION", nikon.data, true));
    Bytes olympus(false);
    olympus.text(std::string("OLYMPUS\0", 8)).text("II").u16(3);
    olympus.bytes(noteDirectory(false, 12, {{0x2040, 4, 1, {30, 0, 0, 0}}, {0x2020, 4, 1, {30, 0, 0, 0}}}));
    olympus.padTo(30).bytes(noteDirectory(false, 30, {{0x100, 3, 2, words(false, {512, 384})}, {257, 4, 1, {9, 0, 0, 0}}}));
    save(dir, "note_olympus", noteTiff("OLYMPUS IMAGING CORP.", olympus.data));
    save(dir, "note_pentax", noteTiff("PENTAX Corporation", noteDirectory(false, 0, {{0x1B, 3, 1, words(false, {512})},
                                                                                      {0x1C, 3, 1, words(false, {768})}})));
    Bytes sony(false);
    sony.text(std::string("SONY DSC \0\0\0", 12)).bytes(noteDirectory(false, 0, {{0xE01, 7, 60, std::vector<std::uint8_t>(60, 0)}}));
    save(dir, "note_sony", noteTiff("SONY", sony.data));
    Bytes fuji(false);
    // Signature and offset field take 12 bytes, so the stated 12 is where the directory starts,
    // and directoryAt repeats it.
    fuji.text("FUJIFILM").u32(12).bytes(noteDirectory(false, 12, {{0x88, 4, 1, {4, 0, 0, 0}}}));
    save(dir, "note_fuji", noteTiff("FUJIFILM", fuji.data));
    Bytes panasonic(false);
    panasonic.text(std::string("Panasonic\0\0\0", 12)).bytes(noteDirectory(false, 0, {{0x2011, 3, 2, words(false, {300, 400})}}));
    save(dir, "note_panasonic", noteTiff("Panasonic", panasonic.data));
    Bytes konica(true);
    // No directory here: the four words lie at fixed positions 10, 12, 14 and 16 of the note.
    konica.text("MLY0").zeros(6).u16(400).u16(300).u16(256).u16(256).zeros(40);
    save(dir, "note_minolta", noteTiff("Minolta", konica.data));
    Bytes leica(false);
    leica.text(std::string("LEICA\0\0\0", 8)).bytes(noteDirectory(false, 0, {{0x0D, 7, 40, [] {
                                                                                 Bytes b(false);
                                                                                 b.u16(0xAAAA).u8(0xBB).u8(0xBB).u32(257).zeros(8).u8(1).zeros(22);
                                                                                 return b.data;
                                                                             }()}}));
    save(dir, "note_leica", noteTiff("LEICA", leica.data));
    Bytes casio(false);
    casio.text(std::string("QVC\0\0\0", 6)).bytes(noteDirectory(false, 0, {{0x2, 3, 1, words(false, {100})}}));
    save(dir, "note_casio", noteTiff("CASIO", casio.data));
    save(dir, "note_kodak", noteTiff("KODAK", bytesOf("KDK INFO and more")));
    // Each value is four longs, 16 bytes, so neither fits its entry: with two entries the
    // directory is 30 bytes and the values go to 30 and 46.
    save(dir, "note_samsung", noteTiff("SAMSUNG", noteDirectory(false, 0, {{0xA021, 4, 4, std::vector<std::uint8_t>(16, 2)},
                                                                           {0xA028, 4, 4, std::vector<std::uint8_t>(16, 1)}})));
}

void writeContainerSeeds(const std::string& dir)
{
    save(dir, "crw_plain", crwFile(128, 16, false, "Canon PowerShot G2", 0x01140000));
    save(dir, "crw_low_bits", crwFile(256, 64, true, "Canon EOS D60", 0x80000168));

    Bytes mrw(true);
    mrw.u8(0).text("MRM").u32(0);
    mrw.text(std::string("\0PRD", 4)).u32(24).zeros(8).u16(64).u16(96).zeros(12);
    mrw.text(std::string("\0WBG", 4)).u32(12).zeros(4).u16(100).u16(200).u16(300).u16(400);
    // Must come before the image data is appended, so that the length covers only the blocks: 60 -
    // 8 = 52.
    mrw.put32(4, static_cast<std::uint32_t>(mrw.size() - 8));
    mrw.zeros(64 * 96 * 2);
    save(dir, "mrw", mrw.data);

    Bytes riff(false);
    Bytes tags(false);
    // Entries of number, byte length and payload: number 5 with 2 bytes, then number 19 with 20
    // bytes, the 19-character date and its NUL.
    tags.u16(5).u16(2).u16(0).u16(19).u16(20).text("2012:09:03 12:34:56").u8(0);
    Bytes nctg(false);
    nctg.text("ncdt").text("nctg").u32(static_cast<std::uint32_t>(tags.size())).bytes(tags.data);
    Bytes body(false);
    // Chunks are built from the inside out, so each length is the size of a finished buffer. The
    // payloads here have even lengths (42 and 26); RIFF would want a pad byte after an odd one,
    // and none is added.
    body.text("AVI ").text("LIST").u32(static_cast<std::uint32_t>(nctg.size())).bytes(nctg.data);
    body.text("IDIT").u32(26).text("Mon Sep 03 12:34:56 2012\n").u8(0);
    riff.text("RIFF").u32(static_cast<std::uint32_t>(body.size())).bytes(body.data);
    save(dir, "riff", riff.data);

    Bytes cine(false);
    // The values 100, 200 and 1800 land at offsets 24, 28 and 32 and are the positions of the
    // blocks below: the sizes are written at 100 + 4, the next fields at 200 + 792.
    cine.text("CI").zeros(2).u16(2).zeros(14).u32(5).u32(100).u32(200).u32(1800);
    cine.u32(1111).u32(2222);
    cine.padTo(104).u32(64).u32(32).zeros(2).u16(16);
    cine.padTo(200 + 792).u32(4321).zeros(12).u32(3).zeros(72).u32(450).f32(1.5f).f32(2.5f).u32(12);
    cine.zeros(668).u32(20000000);
    cine.padTo(1800).u32(4000).u32(0);
    cine.padTo(5000);
    save(dir, "cine", cine.data);

    for (int version : {6, 9}) {
        // Each version states a number, 600 or 700, that equals the final file size set by padTo.
        // In version 9 that field starts at the odd offset 3.
        Bytes smal(false);
        if (version == 6)
            smal.zeros(2).u8(6).zeros(5).u32(600).u16(48).u16(64).padTo(600);
        else
            smal.zeros(2).u8(9).u32(700).u32(64).u16(48).u16(64).padTo(700);
        save(dir, "smal" + std::to_string(version), smal.data);
    }

    Bytes foveon(false);
    foveon.text("FOVb").padTo(36).u32(3).padTo(64);
    foveon.text("SECI").zeros(4).u32(0).u32(30).u32(64).u32(48).padTo(128);
    const std::size_t prop = foveon.size();
    // After the count 2 come name and value positions, counted in 16-bit characters with
    // terminators: CAMMODEL takes 9, SD14 5 and ISO 4, giving 0, 9, 14 and 18.
    foveon.text("SECP").zeros(4).u32(2).zeros(12).u32(0).u32(9).u32(14).u32(18);
    for (const char* t : {"CAMMODEL", "SD14", "ISO", "200"}) {
        for (const char* c = t; *c; ++c)
            foveon.u16(static_cast<unsigned char>(*c));
        foveon.u16(0);
    }
    // Taken before the directory is appended: 40 header bytes and 22 characters of two bytes make
    // 84.
    const std::size_t propLength = foveon.size() - prop;
    const std::size_t directory = foveon.size();
    // Two entries of offset, length and kind. The file's last four bytes point back to this
    // directory, so nothing may be appended after them.
    foveon.text("SECd").u32(0).u32(2).u32(64).u32(64).text("IMAG");
    foveon.u32(static_cast<std::uint32_t>(prop)).u32(static_cast<std::uint32_t>(propLength)).text("PROP");
    foveon.u32(static_cast<std::uint32_t>(directory));
    save(dir, "foveon", foveon.data);

    // A JPEG whose application segment holds a CIFF heap.
    Bytes heap(false);
    Bytes jpegNames(false);
    jpegNames.text(std::string("Canon\0Canon PowerShot S30\0", 26)).padTo(64);
    appendHeap(heap, {{0x080A, jpegNames.data}, {0x5834, {}, 0x01250000}});
    Bytes jpeg(true);
    // A JPEG segment length counts its own two bytes but not the marker; the other terms are "II",
    // the four-byte number and "HEAP".
    const std::size_t segmentLength = 2 + 2 + 4 + 4 + heap.size();
    jpeg.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE2).u16(static_cast<unsigned>(segmentLength));
    jpeg.text("II").u8(12).u8(0).u8(0).u8(0).text("HEAP").bytes(heap.data);
    jpeg.u8(0xFF).u8(0xC0).u16(11).u8(8).u16(48).u16(64).u8(1).u8(1).u8(0x11).u8(0);
    jpeg.u8(0xFF).u8(0xDA).u16(8).zeros(6).u8(0xFF).u8(0xD9);
    save(dir, "jpeg_ciff", jpeg.data);

    // The filler follows the text, so the file is longer than 1024 + 160 + 6144 bytes; 160 is TX x
    // TY x 2 and 6144 is X x Y x 2.
    save(dir, "rollei", bytesOf("DSC-Image\nDAT=03.09.2012\nTIM=12:34:56\nHDR=1024\nX  =64\nY  =48\n"
                                "TX =10\nTY =8\nEOHD\n" + std::string(1024 + 160 + 64 * 48 * 2, '\x11')));

    Bytes sinar(false);
    // The directory starts at 12, right after this header, with three 16-byte entries of offset,
    // length and an eight-byte name padded with NULs.
    sinar.text("PWAD").u32(3).u32(12);
    sinar.u32(100).u32(0).text(std::string("META\0\0\0\0", 8));
    sinar.u32(300).u32(0).text(std::string("RAW0\0\0\0\0", 8));
    sinar.u32(400).u32(0).text(std::string("THUMB\0\0\0", 8));
    sinar.padTo(120).text("Sinar eMotion 75").padTo(184).u16(64).u16(48).zeros(4).u16(12).u16(9).padTo(300 + 64 * 48 * 2);
    save(dir, "sinar_ia", sinar.data);

    Bytes red(true);
    // Blocks start with their length: the first is 100 bytes, so the next starts at 100 and its 24
    // bytes end at 124.
    red.u32(100).text("RED1").padTo(52).u32(64).u32(48);
    red.padTo(100).u32(24).text("REDV").zeros(16);
    // The closing block starts at a multiple of 512 and states the 488 bytes left up to the file's
    // end at 1000. Its 600 leads to the 100 written at 600 + 8, the position of the REDV block.
    red.padTo(512).u32(1000 - 512).text("REOB").u32(600).zeros(12).u32(3);
    red.padTo(608).u32(100).padTo(1000);
    save(dir, "red", red.data);

    Bytes nokia(false);
    // 320 is where the image data starts: 64 x 48 samples of 10 bits, 3840 bytes, which padTo
    // supplies as zeros.
    nokia.text("NOKIARAW").padTo(300).u32(320).u32(64 * 48 * 5 / 4).u16(64).u16(48).padTo(320 + 64 * 48 * 5 / 4);
    save(dir, "nokia", nokia.data);
    Bytes nokiaBig(true);
    nokiaBig.u8(0).u8(1).u8(0).u8(1).u8(0).u8(0x40).text("NOKIA\0\0\0N9\0\0\0\0\0\0").zeros(16).u16(64).u16(0).u16(64).u16(48);
    nokiaBig.padTo(64 + 64 * 48 * 5 / 4);
    save(dir, "nokia_header", nokiaBig.data);

    Bytes arri(false);
    arri.text("ARRI").padTo(20).u32(64).u32(48).padTo(668).text("ALEXA").padTo(4096 + 64 * 48 * 3 / 2);
    save(dir, "arri", arri.data);

    Bytes phase(false);
    phase.text("IIII").u32(0x52617701).u32(16).u32(0);
    // Rows hold tag, value, length, but the loop writes tag, 4, length, value.
    const unsigned entries[][3] = {{0x100, 1, 4}, {0x108, 64, 4}, {0x109, 48, 4}, {0x10E, 3, 4}, {0x10F, 200, 4},
                                   {0x110, 300, 16}, {0x21C, 400, 4}, {0x21D, 1234, 4}, {0x222, 2000, 4}, {0x112, 77, 4}};
    // The entry count is a literal and must match the rows of the table above. It sits at offset
    // 16, the number given in the header.
    phase.u32(10).u32(0);
    for (const auto& e : entries)
        phase.u32(e[0]).u32(4).u32(e[2]).u32(e[1]);
    phase.padTo(4096);
    save(dir, "phase_one", phase.data);

    Bytes raf(true);
    // Offset 92 holds 200, where the table below starts, and offset 100 holds 400, from which 64 x
    // 48 x 2 bytes are left.
    raf.text("FUJIFILMCCD-RAW 0201FF383501").padTo(84).u32(0).u32(0).u32(200).padTo(100).u32(400).padTo(200);
    // Four entries, each a tag, a byte length and that many bytes of data.
    raf.u32(4).u16(0x100).u16(4).u16(48).u16(64).u16(0x121).u16(4).u16(48).u16(64);
    raf.u16(0x130).u16(2).u8(0x80).u8(0x00).u16(0x2FF0).u16(8).u16(1).u16(2).u16(3).u16(4);
    raf.padTo(400 + 64 * 48 * 2);
    save(dir, "raf", raf.data);
}

} // namespace

// Kept outside the unnamed namespace because the seed program's main, in another source file,
// calls it after creating the identify folder.
void writeRawContainerSeeds(const std::string& dir)
{
    writeContainerSeeds(dir);
    writeMakerNoteSeeds(dir);
}
