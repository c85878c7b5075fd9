// Entries that the makers' decoders and the container parsers fill as they
// land. The TIFF reader and select_tiff_loader already name them.

#include "raw/RawDecoderCore.h"

#include <cstdio>

namespace Vesk {

namespace {

[[noreturn]] void noDecoderYet(RawDecoder& decoder)
{
    std::fprintf(stderr, "%s: No decoder for this raw data\n", decoder.fileName.toLocal8Bit().constData());
    decoder.failWithCode(1);
}

} // namespace

// Never called: identification refuses the file with its own message.
void RawDecoder::unavailable_jpeg_load_raw()
{
}

void RawDecoder::unavailable_jasper_load_raw()
{
}

void RawDecoder::canon_crw_load_raw() { noDecoderYet(*this); }

// Maker notes are read by their own parser; until it lands the block is
// skipped.
void RawDecoder::read_maker_note(std::int64_t, int)
{
}

void RawDecoder::parse_minolta_mrw(std::int64_t)
{
}

// The container parsers of other formats: until they land, such files are
// not recognised (identification finds no make and calls them not raw).
void RawDecoder::parse_phase_one_header(std::int64_t) {}
void RawDecoder::parse_crw_heap(std::int64_t, std::int64_t) {}
void RawDecoder::parse_fuji_raf_dir(std::int64_t) {}
void RawDecoder::parse_riff_chunk() {}
void RawDecoder::parse_red_header() {}
void RawDecoder::parse_rollei_header() {}
void RawDecoder::parse_sinar_ia() {}
void RawDecoder::parse_foveon_sections() {}
void RawDecoder::parse_cine_header() {}
void RawDecoder::parse_smal_header(std::int64_t, std::int64_t) {}
void RawDecoder::parse_jpeg_markers() {}
void RawDecoder::parse_external_jpeg() {}

} // namespace Vesk
