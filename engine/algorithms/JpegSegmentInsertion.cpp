#include "algorithms/JpegSegmentInsertion.h"

#include "picturefiles/JpegMarkerWalk.h"

#include <algorithm>
#include <utility>

namespace Vesk {

namespace {

constexpr unsigned char kMarkerByte = 0xFF;

// The segments that stay before the inserted one.
bool goesFirst(unsigned char code)
{
    return code == 0xE0     // APP0, the JFIF header
        || code == 0xE2     // APP2, the ICC profile
        || code == 0xFE;    // COM
}

} // namespace

JpegSegmentInsertion::JpegSegmentInsertion(QByteArray segment)
    : m_segment(std::move(segment))
{
}

void JpegSegmentInsertion::take(const char* data, std::size_t size, QByteArray& out)
{
    std::size_t i = 0;
    while (i < size && m_state != State::Passing) {
        const auto byte = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::StartMarker:
        case State::StartCode:
            if (byte != (m_state == State::StartMarker ? kMarkerByte : JpegMarkers::kStartOfImage)) {
                m_state = State::Passing; // not a stream it can read: the byte passes below
                break;
            }
            out.append(char(byte));
            m_state = m_state == State::StartMarker ? State::StartCode : State::Marker;
            ++i;
            break;
        case State::Marker:
            if (byte != kMarkerByte) {
                m_state = State::Passing;
                break;
            }
            // Held back until its code tells whether the segment goes
            // before it.
            m_state = State::Code;
            ++i;
            break;
        case State::Code:
            if (byte == kMarkerByte) { // fill: the one held back passes
                out.append(char(kMarkerByte));
                ++i;
                break;
            }
            if (!goesFirst(byte)) {
                out.append(m_segment);
                m_inserted = true;
                out.append(char(kMarkerByte));
                m_state = State::Passing; // the code passes below
                break;
            }
            out.append(char(kMarkerByte)).append(char(byte));
            m_state = State::LengthHigh;
            ++i;
            break;
        case State::LengthHigh:
            m_lengthHigh = byte;
            out.append(char(byte));
            m_state = State::LengthLow;
            ++i;
            break;
        case State::LengthLow: {
            const std::size_t length = (std::size_t(m_lengthHigh) << 8) | byte;
            out.append(char(byte));
            ++i;
            if (length < 2) {
                m_state = State::Passing;
                break;
            }
            m_remaining = length - 2;
            m_state = m_remaining ? State::Segment : State::Marker;
            break;
        }
        case State::Segment: {
            const std::size_t n = std::min(m_remaining, size - i);
            out.append(data + i, int(n));
            i += n;
            m_remaining -= n;
            if (m_remaining == 0)
                m_state = State::Marker;
            break;
        }
        case State::Passing: break;
        }
    }
    if (i < size)
        out.append(data + i, int(size - i));
}

void JpegSegmentInsertion::finish(QByteArray& out)
{
    if (m_state == State::Code)
        out.append(char(kMarkerByte));
    m_state = State::Passing;
}

} // namespace Vesk
