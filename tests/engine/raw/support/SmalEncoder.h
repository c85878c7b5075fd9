#pragma once

// Writes SMaL segments: 8-bit samples as differences from one predictor per
// column parity, each difference sent as three symbols through the sensor's
// adaptive interval code. The code's low end is kept exactly (a bit string
// as long as the data), so a carry reaches every bit already written; after
// every eight one-bits a zero bit is inserted, where the reader expects room
// for such a carry.

#include <cstdint>
#include <vector>

namespace RawTestKit {

// The segment's bytes for samples [startSample, endSample) of `frame`
// (rawWidth x rawHeight, row by row), skipping the samples the reader skips
// in the hole rows of `holeMask`: one byte the reader passes over, the code,
// then 32 zero bytes so that the data never comes within 12 bytes of the
// segment's end. Empty when a difference would need an interval the
// adaptation has emptied.
std::vector<std::uint8_t> encodeSmalSegment(const std::vector<std::uint8_t>& frame, int rawWidth, int rawHeight,
                                            std::int64_t startSample, std::int64_t endSample, unsigned holeMask);

// Whether raw row `row` of a frame `rawHeight` rows high is a hole row.
bool isSmalHoleRow(int row, int rawHeight, unsigned holeMask);

} // namespace RawTestKit
