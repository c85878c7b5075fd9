// Feeds a lossless JPEG stream to the raw decoder's reader: the header alone,
// then the whole decode of every line. Failures end in the decoder's own
// report; the sanitizers watch every read and write.

#include "raw/RawDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned dngVersion : {0u, 0x01000000u}) {
        auto decoder = std::make_unique<RawDecoder>();
        decoder->ownedStream = MemoryStream::fromBytes(data, size);
        decoder->stream = decoder->ownedStream.get();
        decoder->dngVersion = dngVersion;
        decoder->dataError = -1;   // keep the run quiet
        decoder->runProtected([&] {
            LjpegHeader header;
            decoder->ljpeg_start(header, true);
            decoder->stream->position = 0;
            if (!decoder->ljpeg_start(header, false))
                return;
            for (int row = 0; row < header.high; ++row)
                decoder->ljpeg_decode_row(row, header);
            decoder->ljpeg_free(header);
        });
    }
    return 0;
}
