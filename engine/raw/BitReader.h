#pragma once

// The raw decoder's bit reader: bits most significant first from the
// decoder's current stream, with the JPEG byte stuffing (0xFF 0x00) when the
// decoder's `zeroAfterFF` is on. One per decode, inside its RawDecoder.

#include "core/VeskExport.h"

#include <cstdint>

namespace Vesk {

class RawDecoder;

class VESK_EXPORT BitReader {
public:
    explicit BitReader(RawDecoder& decoder) : m_decoder(decoder) {}

    // `count` bits (no table), or one Huffman symbol through `table` (the
    // entries from entry 1 on; `count` is the table's longest code length).
    // A count of -1 resets the reader. Reports corrupt data when the bits run
    // out, when a marker ends the data mid-code, for counts above 25 and for a
    // code the table does not know.
    unsigned read(int count, const std::uint16_t* table = nullptr);

    std::uint32_t buffer = 0;   // unread bits are the low `validBits`
    int validBits = 0;
    bool stopped = false;       // a JPEG marker ended the data

private:
    RawDecoder& m_decoder;
};

} // namespace Vesk
