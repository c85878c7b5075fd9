// Runs raw identification on the input as a whole file: signatures, TIFF
// directories (with their sub-directories, EXIF, Kodak and Leaf blocks), the
// colour table and the finishing rules. The size floor is lowered so that
// small inputs reach the parsers.

#include "raw/RawDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoder = std::make_unique<RawDecoder>();
    decoder->ownedStream = MemoryStream::fromBytes(data, size);
    decoder->stream = decoder->ownedStream.get();
    decoder->limits.minimumFileSize = 0;
    decoder->runProtected([&] { decoder->identifyRawFormat(); });
    return 0;
}
