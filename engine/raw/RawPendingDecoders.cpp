// Loaders whose codec the system does not carry. The TIFF reader and
// select_tiff_loader name them; identification refuses a file that needs one.

#include "raw/RawDecoderCore.h"

namespace Vesk {

// Never called: identification refuses the file with its own message.
void RawDecoder::unavailable_jpeg_load_raw()
{
}

void RawDecoder::unavailable_jasper_load_raw()
{
}

} // namespace Vesk
