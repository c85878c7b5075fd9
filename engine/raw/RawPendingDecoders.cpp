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

} // namespace Vesk
