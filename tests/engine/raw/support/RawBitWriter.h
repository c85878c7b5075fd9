#pragma once

// Writes bits most significant first, as the raw decoder's bit readers take
// them; optionally with JPEG byte stuffing (a 0x00 after every data 0xFF).

#include <cstdint>
#include <vector>

namespace RawTestKit {

class RawBitWriter {
public:
    explicit RawBitWriter(bool jpegStuffing = false) : m_stuffing(jpegStuffing) {}

    // The low `count` bits of `value` (count 0..32).
    void put(std::uint32_t value, int count);
    // Completes the last byte with one-bits (the JPEG padding).
    void flushWithOnes();
    // Completes the last byte with zero-bits.
    void flushWithZeros();
    // Appends a raw byte (a marker's bytes), after flushing with ones.
    void putMarker(std::uint8_t second);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    void putByte(std::uint8_t byte);

    bool m_stuffing;
    std::uint64_t m_pending = 0;
    int m_pendingBits = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace RawTestKit
