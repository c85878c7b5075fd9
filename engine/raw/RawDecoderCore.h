#pragma once

// RawDecoder: the state of one camera raw decode and the operations on it.
// (RawDecoder.h holds the importer-facing operations; this header the object.)
//
// Errors: inside a decode a failure does not return. failOutOfMemory and
// failCorruptData write their message to the standard error stream and unwind
// to the decode driver, which runs the steps through runProtected and
// receives a nonzero code; buffers are owned, so nothing leaks.
//
// One object per decode, used by one thread; about 300 KB, so kept on the heap.

#include "core/VeskExport.h"
#include "raw/BitReader.h"
#include "raw/LjpegHeader.h"
#include "raw/MemoryStream.h"
#include "raw/PhaseOneInfo.h"
#include "raw/RawDecoderLimits.h"
#include "raw/RawReporter.h"
#include "raw/TiffIfd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vesk {

class VESK_EXPORT RawDecoder {
public:
    RawDecoder();
    RawDecoder(const RawDecoder&) = delete;
    RawDecoder& operator=(const RawDecoder&) = delete;

    using Loader = void (RawDecoder::*)();

    // --- failures and the protected run -----------------------------------
    // Runs `step`; 0 when it returned, else the failure code (1; 2 for the
    // tree overflow of one maker's decoder).
    int runProtected(const std::function<void()>& step);
    [[noreturn]] void failOutOfMemory(const char* where);
    [[noreturn]] void failCorruptData();
    // Unwinds with `code` without a message (a loader's own jump).
    [[noreturn]] void failWithCode(int code);

    // --- input -------------------------------------------------
    unsigned read_u16();
    unsigned read_u32();
    unsigned read_tiff_int(int type);
    double read_tiff_real(int type);
    void read_u16_array(std::uint16_t* destination, std::int64_t count);
    // Offset 0..28 where the 4-byte `marker` starts in the 32-byte `header`,
    // or -1.
    static int find_bytes(const unsigned char* header, const unsigned char* marker);
    // Sets `position` (no check; reads outside the data find nothing).
    void seek(std::int64_t offset);

    // Huffman table from 16 length counts and the symbols at `cursor`, never
    // reading at or past `end`; the cursor moves past what was used.
    std::vector<std::uint16_t> make_decoder(const unsigned char*& cursor, const unsigned char* end);
    bool ljpeg_start(LjpegHeader& header, bool infoOnly);
    void ljpeg_free(LjpegHeader& header);
    int ljpeg_read_diff(const std::vector<std::uint16_t>& table);
    std::uint16_t* ljpeg_decode_row(int rowIndex, LjpegHeader& header);
    unsigned phase_one_bits(int count, const std::uint16_t* table = nullptr);
    // Empties the 64-bit reader (at the start of a row or a stream).
    void resetPhaseOneBits();

    // --- TIFF structures ---------------------------------------
    // Reads one entry's tag, type and count, and moves to its value when that
    // does not fit the four value bytes. Returns where the next entry starts.
    std::int64_t read_tiff_entry(std::int64_t base, unsigned& tag, unsigned& type, unsigned& count);
    // 1 for a TIFF header at `base` (its directory chain read), else 0.
    int read_tiff_chain(std::int64_t base);
    // 1 when the directory was refused (ten read, more than 512 entries, or
    // nested too deep), else 0.
    int read_tiff_directory(std::int64_t base);
    void read_exif_directory(std::int64_t base);
    void read_kodak_directory(std::int64_t base);
    void read_linear_table(unsigned count);
    void read_mos_metadata(std::int64_t position, int depth = 0);
    void romm_to_camera_matrix(const float (*romm)[3]);
    void read_capture_time(bool reversed);
    void select_tiff_loader();

    // --- identification and colours ---------------
    // Fills every field that loading and development need; `rawCount` 0 when
    // the file is not a raw file this decoder reads.
    void identifyRawFormat();
    // Step 11 of identification, the per-camera rules (RawCameraRules.cpp):
    // `tableSize` is the file size of a headerless file (0 for a file with a
    // signature), `head` its first 32 bytes.
    void apply_camera_rules(std::int64_t tableSize, const unsigned char* head, std::int64_t fileLength);
    void lookup_camera_colors(const char* cameraMake, const char* cameraModel);
    void set_builtin_matrix(int index);
    // Gives the second green of a three-colour pattern its own index 3.
    static std::uint32_t markSecondGreen(std::uint32_t pattern);

    // Container parsers of other raw formats; filled when they land.
    void parse_phase_one_header(std::int64_t base);
    void parse_crw_heap(std::int64_t offset, std::int64_t length);
    void parse_fuji_raf_dir(std::int64_t offset);
    void parse_riff_chunk();
    void parse_red_header();
    void parse_rollei_header();
    void parse_sinar_ia();
    void parse_foveon_sections();
    void parse_cine_header();
    void parse_smal_header(std::int64_t offset, std::int64_t fileLength);
    void parse_jpeg_markers();
    void parse_external_jpeg();
    // The maker note at the current position (EXIF tag 37500); `upperTag`
    // 0, or 0x2040 for an Olympus image-processing sub-directory.
    void read_maker_note(std::int64_t base, int upperTag);
    // A directory whose tags `offsetTag` and `lengthTag` give the thumbnail.
    void read_thumb_note(std::int64_t base, unsigned offsetTag, unsigned lengthTag);
    void parse_minolta_mrw(std::int64_t position);
    // Name of the JPEG that some cameras write beside a raw file without
    // metadata; empty when the name has no such companion.
    static QString companionJpegName(const QString& rawName);
    // Probes that tell apart cameras whose headerless files carry no name.
    bool canon_s2is_probe();
    bool nikon_probe_compressed();
    bool nikon_e995_probe();
    bool nikon_e2100_probe();
    // Sets `make` and `model` when the key bits name a camera.
    void nikon_3700_probe();
    bool minolta_z2_probe();
    // 0x4D4D or 0x4949: the byte order that makes neighbouring samples of
    // the data at the position smoother.
    std::uint16_t guess_sample_order();
    // 100 x ln of the ratio of the two green mismatches of the rows at two
    // offsets; 0 when either sum is 0 or the layout is not one it reads.
    int green_mismatch_score(int bitsPerSample, int wordBits, std::int64_t offset0, std::int64_t offset1);

    // --- loading -----------------------------------------------
    int cfa_color(int row, int column) const;
    // Allocates `rawImage` (when the frame is a mosaic or monochrome) and
    // `image`, zeroed, within the limits; out of memory otherwise.
    void allocateFrame();
    // Calls the loader in `loadRaw` (none: nothing is loaded).
    void loadRawData();

    void bitpacked_load_raw();
    void unpacked16_load_raw();
    void eight_bit_load_raw();
    void nokia_load_raw();
    void packed_dng_load_raw();
    void dng_lossless_load_raw();
    void ljpeg_load_raw();
    void leaf_hdr_load_raw();
    void sinar_4shot_load_raw();
    void imacon_rgb_load_raw();
    void rollei_10bit_load_raw();
    void minolta_rd_load_raw();
    void empty_load_raw();
    // Loaders whose codec the system does not carry: JPEG-compressed data
    // (lossy DNG, some Kodak) and RED movie frames. Identification refuses a
    // file that needs one.
    void unavailable_jpeg_load_raw();
    void unavailable_jasper_load_raw();
    // The makers' loaders that TIFF directories choose. Canon's CRW decoder
    // lands with its maker's part; until then it ends the decode.
    void panasonic_packed_load_raw();
    void sony_arw1_load_raw();
    void sony_arw2_load_raw();
    void kodak_262_load_raw();
    void kodak_65000_rgb_load_raw();
    void kodak_65000_ycc_load_raw();
    void kodak_cfa65000_load_raw();
    void nikon_nef_load_raw();
    void pentax_huff_load_raw();
    void quicktake_load_raw();
    void kodak_rdc_load_raw();
    void canon_crw_load_raw();
    // Canon's own formats (RawCanonLoaders.cpp): PowerShot 600 packed rows
    // and their correction (run as the black correction), the CRW block
    // code, and the luma/chroma lossless JPEG.
    void canon_ps600_load_raw();
    void canon_ycc_load_raw();
    void ps600_correct();
    // The two CRW lookup tables of built-in set `set` (above 2 counts as 2):
    // the first coefficient's and the other 63's.
    void crw_build_tables(int set, std::vector<std::uint16_t> (&tables)[2]);
    bool crw_has_low_bits();
    void ps600_fixed_white_balance(double temperature);
    void ps600_auto_white_balance();
    // 0: the half's colour fits; 1: it fits once corrected (the ratios are
    // corrected in place); 2: it does not fit.
    int ps600_check_color(int (&ratio)[2], int margin) const;
    void ps600_coefficients();
    // Loaders of the compressed and scrambled formats of Olympus, Sony and
    // early Kodak cameras that only per-camera rules choose.
    void olympus_orf_load_raw();
    void sony_srf_load_raw();
    void dc120_load_raw();
    void kodak_yrgb_load_raw();
    // One block of the Kodak 65000 code: `count` values into `out`, which
    // holds at least `count` rounded up to 8. 1 when the block was stored
    // literally, 0 when it holds differences.
    int kodak_65000_read_block(int* out, int count);
    // Exclusive-ors `count` 32-bit words in place (as they lie in memory)
    // with the Sony key stream, started afresh from `key` when `start` is
    // set, else continued.
    void sony_keystream_xor(std::uint32_t* words, std::int64_t count, bool start, std::uint32_t key);
    // Medium-format backs (RawPhaseOne.cpp).
    void phase_one_load_raw_u();
    void phase_one_load_raw_c();
    void hasselblad_ljpeg_load_raw();
    // Phase One calibration records, run before the copy of the visible area.
    void phase_one_correct();
    void phase_one_flat_field(bool floats, int colours);
    // SMaL sensors (RawSmal.cpp).
    void smal6_load_raw();
    void smal9_load_raw();
    void smal_segment_decode(std::int64_t startSample, std::int64_t startOffset, std::int64_t endSample,
                             std::int64_t endOffset, unsigned holeMask);
    void smal_fill_gaps(unsigned holeMask);
    // Foveon sensors (RawFoveon.cpp). The tree's nodes: branches are node
    // indices (0: none, as the root is nobody's branch).
    struct FoveonNode {
        int branch[2];
        int leaf;
    };
    void foveon_tree_load_raw();
    void foveon_huff_load_raw();
    // Returns the index of the node it built.
    int foveon_build_tree(int codeCount, std::uint32_t code);
    void foveon_read_huff_table(std::vector<std::uint16_t>& table);
    std::vector<FoveonNode> foveonNodes;
    std::vector<std::uint32_t> foveonCodes;
    int foveonNextNode = 0;
    // One DNG pixel from `cursor` (values up to `end`); advances the cursor.
    void dng_store_pixel(int row, int column, const std::uint16_t*& cursor, const std::uint16_t* end);

    // --- scaling -----------------------------------------------
    void copyVisiblePixels();
    void fillZeroPixels();
    void scale_colors();
    void pre_interpolate();
    // Fills the three colours of every pixel of a frame under the 6 x 6
    // pattern (pattern word 2): green from the green samples around each
    // pixel, red and blue from their differences to green. The frame is full
    // colour afterwards (pattern word 0).
    void interpolateSixBySixPattern();
    void applyCameraXyzMatrix(const double (*cameraFromXyz)[3]);
    static void computePseudoInverse(const double (*in)[3], double (*out)[3], int n);
    void buildInverseGammaCurve(double inputMaximum, double exponent, double toeSlope);

    // Sample of raw row r, column c (no check).
    std::uint16_t& raw(int row, int column) { return rawImage[static_cast<std::size_t>(row) * rawWidth + column]; }
    // Channel 0 of image pixel (row, column) (no check).
    std::uint16_t* pixel(int row, int column) { return &image[(static_cast<std::size_t>(row) * width + column) * 4]; }
    // Colour of image position (row, column) from the 2-bit pattern fields.
    unsigned patternColor(unsigned row, unsigned column) const
    {
        return (cfaPattern >> (((row % 8) * 2 + (column % 2)) * 2)) & 3;
    }

    // --- state --------------------------------------------------------------
    RawDecoderLimits limits;
    // Where warnings about the file go; the development's reporter when it
    // develops, else the default one.
    RawReporter reporter = defaultRawReporter();
    QString fileName;
    // The stream being read; `ownedStream` unless a parser reads a companion.
    MemoryStream* stream = nullptr;
    std::unique_ptr<MemoryStream> ownedStream;
    std::uint16_t byteOrder = 0x4949;
    int dataError = 0;
    bool zeroAfterFF = false;
    unsigned dngVersion = 0;
    BitReader bitReader;
    std::uint64_t phaseOneBuffer = 0;
    int phaseOneValidBits = 0;
    // The valid bits below this count (from the bottom) came from beyond
    // the end of the data; taking one of them ends the decode.
    int phaseOneMissingTop = 0;
    // The Sony key stream: a ring of 128 words (each stored most significant
    // byte first) and the position of the next word.
    std::uint32_t sonyKeyRing[128] = {};
    unsigned sonyKeyIndex = 0;

    char make[64] = {};
    char model[64] = {};
    char model2[64] = {};
    char artist[64] = {};
    char description[512] = {};
    char colorDescription[5] = {};
    std::uint16_t rawWidth = 0, rawHeight = 0;
    std::uint16_t width = 0, height = 0;
    std::uint16_t topMargin = 0, leftMargin = 0;
    std::uint32_t cfaPattern = 0;
    std::uint32_t preMergePattern = 0;
    int colorCount = 0;
    std::uint32_t blackLevel = 0;
    std::uint32_t channelBlack[4] = {};
    std::uint32_t whiteLevel = 0;
    std::uint16_t whiteSamples[8][8] = {};
    int flip = 0;
    int tiffFlip = 0;
    float preMultipliers[4] = {};
    float cameraMultipliers[4] = {};
    // White balance of Canon's small raw (luma/chroma) frames.
    float ycbcrMultipliers[4] = {};
    float embeddedColorMatrix[3][4] = {};
    float rgbFromCamera[3][4] = {};
    int rawColor = 1;
    Loader loadRaw = nullptr;
    std::uint32_t loadFlags = 0;
    int bitsPerSample = 0, compression = 0, samplesPerPixel = 0;
    int dataOffset = 0;
    int thumbOffset = 0, thumbLength = 0;
    int rawCount = 0;
    int isFoveon = 0;
    std::uint16_t fujiWidth = 0;
    int fujiLayout = 0;
    double pixelAspect = 1.0;
    int zeroIsBad = 0;
    int shotSelect = 0;
    std::uint32_t uniqueId = 0;
    std::int64_t timestamp = 0;
    std::uint32_t exifCfaPattern = 0;
    int tileWidth = 0x7FFFFFFF, tileLength = 0x7FFFFFFF;
    std::uint32_t maskedAreas[8][4] = {};
    float isoSpeed = 0, shutter = 0, aperture = 0, focalLength = 0;
    int tiffHeaderOffset = -1, ciffOffset = 0, ciffLength = 0;
    // Canon slice description: count of full slices, their width, width of
    // the last slice (in samples). Absent when the first is 0.
    std::uint16_t sliceDescription[3] = {};
    bool useCameraWhiteBalance = false;
    bool halfSize = false;
    int metaLength = 0;

    // Correction run before the copy of the visible area (Phase One), and the
    // black correction that replaces the masked-area measurement (PowerShot
    // 600); set with the loader by the makers' decoders.
    Loader preCopyCorrection = nullptr;
    Loader blackCorrection = nullptr;

    TiffIfd tiffIfds[10];
    int ifdCount = 0;
    int profileOffset = 0, profileLength = 0;
    int kodakBitsPerPixel = 0;
    int shotOrder = 0;
    int metaOffset = 0;
    // Phase One: the header's values and the offset of the row-offset table.
    PhaseOneInfo phaseOneInfo;
    std::int64_t stripOffset = 0;
    int thumbWidth = 0, thumbHeight = 0;
    // Canon values kept for one camera's white balance, as the bit patterns
    // of their 32-bit words.
    float flashUsed = 0, exposureValue = 0;
    // A size read from the file did not fit (negative, or above 16 bits):
    // identification refuses the file.
    bool sizeOverflow = false;
    // Why the decode refused or failed the file, in words: the frame too
    // large, more than the file's data can fill, a file that is not camera
    // raw the decoder reads (notRawReason), data that ended or was damaged
    // while it was read; empty otherwise. The first failure's reason is kept.
    // The standard error stream has the decoder's own report.
    QString refusal;
    // Why identification found no raw picture it reads in the file, in words;
    // empty while it finds one (see notRaw).
    QString notRawReason;
    // Identification gives up on the file: no raw picture is counted, and
    // `reason` says why, unless it had given up already (the first reason
    // stays; a parser that finds a picture again starts afresh).
    void notRaw(const QString& reason);

    std::vector<std::uint16_t> toneCurve;       // 65536 entries
    LargeBuffer<std::uint16_t> rawImage;        // rawWidth x (rawHeight + 7)
    LargeBuffer<std::uint16_t> image;           // height x width x 4
    std::vector<unsigned char> meta;            // metaLength bytes for the loaders

private:
    // Stores `value` at raw (row, column) when that lies inside the frame and
    // its spare rows.
    void storeRaw(std::int64_t row, std::int64_t column, unsigned value);
    // Masked-rectangle rule of the loader in use (0 none, 1 lossless JPEG
    // strips, 2 sides only).
    int maskedAreaRule() const;
    // Directories being read inside one another, directories read in all,
    // and Leaf metadata blocks visited: bounded so that directories and
    // blocks that lead back into one another cannot multiply the work.
    int m_tiffDepth = 0;
    int m_tiffReads = 0;
    int m_mosBlocks = 0;
};

} // namespace Vesk
