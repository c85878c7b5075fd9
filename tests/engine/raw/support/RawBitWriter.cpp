/*
 * Gathers bits into a pending byte until eight are there; data bytes go through putByte, which
 * adds the stuffing, while marker bytes are appended directly.
 */
#include "RawBitWriter.h"

namespace RawTestKit {

void RawBitWriter::putByte(std::uint8_t byte)
{
    m_bytes.push_back(byte);
    if (m_stuffing && byte == 0xFF)
        m_bytes.push_back(0x00);
}

void RawBitWriter::put(std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        m_pending = (m_pending << 1) | ((value >> i) & 1u);
        if (++m_pendingBits == 8) {
            putByte(static_cast<std::uint8_t>(m_pending));
            m_pending = 0;
            m_pendingBits = 0;
        }
    }
}

void RawBitWriter::flushWithOnes()
{
    while (m_pendingBits)
        put(1, 1);
}

void RawBitWriter::flushWithZeros()
{
    while (m_pendingBits)
        put(0, 1);
}

void RawBitWriter::putMarker(std::uint8_t second)
{
    // Flushing first puts the marker on a byte boundary; when no bits are pending it adds nothing.
    flushWithOnes();
    m_bytes.push_back(0xFF);
    m_bytes.push_back(second);
}

} // namespace RawTestKit
