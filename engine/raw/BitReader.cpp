#include "raw/BitReader.h"

#include "raw/RawDecoderCore.h"

namespace Vesk {

unsigned BitReader::read(int count, const std::uint16_t* table)
{
    if (count == -1) {
        buffer = 0;
        validBits = 0;
        stopped = false;
        return 0;
    }
    if (count == 0 || validBits < 0)
        return 0;
    // Every loader asks for 1 to 25 bits; a larger count can only come from a
    // file's own bits-per-sample and would not fit the 32-bit buffer.
    if (count < 0 || count > 25)
        m_decoder.failCorruptData();

    MemoryStream* stream = m_decoder.stream;
    while (!stopped && validBits < count) {
        const int byte = stream ? stream->readByte() : -1;
        if (byte < 0)
            break;
        if (m_decoder.zeroAfterFF && byte == 0xFF) {
            const int next = stream->readByte();
            if (next != 0) {
                stopped = true;
                break;
            }
        }
        buffer = (buffer << 8) + static_cast<unsigned>(byte);
        validBits += 8;
    }

    // The next `count` bits. With no bit left the buffer is taken as it is
    // (the historical 32-bit shift left it unshifted); the result is then
    // rejected below anyway.
    const std::uint32_t aligned = validBits > 0 ? buffer << (32 - validBits) : buffer;
    unsigned value = aligned >> (32 - count);

    if (table) {
        const std::uint16_t entry = table[value];
        const int length = entry >> 8;
        if (length == 0) {
            // A code the table does not hold: the data is not what the table
            // describes. Taking no bits here would let a stream decode
            // without end.
            m_decoder.failCorruptData();
        }
        validBits -= length;
        value = entry & 0xFF;
    } else {
        validBits -= count;
    }
    if (validBits < 0)
        m_decoder.failCorruptData();
    return value;
}

} // namespace Vesk
