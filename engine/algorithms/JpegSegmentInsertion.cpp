#include "algorithms/JpegSegmentInsertion.h"

#include "picturefiles/JpegMarkerWalk.h"

#include <algorithm>
#include <utility>

namespace Vesk {

namespace {

constexpr unsigned char kMarkerByte = 0xFF;
constexpr unsigned char kComment = 0xFE;
constexpr unsigned char kFirstApplication = 0xE0; // APP0, the JFIF header
constexpr unsigned char kProfile = 0xE2;          // APP2, the ICC profile
constexpr unsigned char kLastApplication = 0xEF;

// Whether a segment of `code` stays before the segments of `place`.
bool staysBefore(unsigned char code, JpegSegmentInsertion::Place place)
{
    switch (place) {
    case JpegSegmentInsertion::Place::AfterHeaders:
        return code == kFirstApplication || code == kProfile || code == kComment;
    case JpegSegmentInsertion::Place::BeforeTables:
        return (code >= kFirstApplication && code <= kLastApplication) || code == kComment;
    }
    return false;
}

} // namespace

JpegSegmentInsertion::JpegSegmentInsertion(QByteArray segment, Place place)
{
    add(std::move(segment), place);
}

void JpegSegmentInsertion::add(QByteArray segment, Place place)
{
    if (segment.isEmpty())
        return;
    m_segments.push_back({std::move(segment), place});
    ++m_waiting;
}

void JpegSegmentInsertion::insertBefore(unsigned char code, QByteArray& out)
{
    // The places in the stream's order, whatever the order they were added
    // in: segments that reach theirs at the same marker go in as a writer
    // would have written them.
    for (const Place place : {Place::AfterHeaders, Place::BeforeTables}) {
        for (Waiting& waiting : m_segments) {
            if (waiting.in || waiting.place != place || staysBefore(code, place))
                continue;
            out.append(waiting.segment);
            waiting.in = true;
            --m_waiting;
        }
    }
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
            // Held back until its code tells whether segments go before it.
            m_state = State::Code;
            ++i;
            break;
        case State::Code:
            if (byte == kMarkerByte) { // fill: the one held back passes
                out.append(char(kMarkerByte));
                ++i;
                break;
            }
            insertBefore(byte, out);
            if (m_waiting == 0) {
                out.append(char(kMarkerByte));
                m_state = State::Passing; // the code passes below
                break;
            }
            // Only an application segment or a comment leaves a segment
            // waiting: it has a length, and the next place may follow it.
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
