// A segment put into a JPEG stream as it is written: after the start, the
// JFIF header, comments and the profile, before any other segment (the IPTC
// segment's place), and one after every application segment and comment,
// before the tables (the EXIF segment's place, after the XMP one), with
// every byte of the stream passing in its order, however the stream is cut
// into pieces; a stream that does not read as a JPEG file's passes
// unchanged and gets nothing.

#include "algorithms/JpegSegmentInsertion.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

QByteArray segment(unsigned marker, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0xFF)).append(char(marker));
    bytes.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
    return bytes + payload;
}

const QByteArray kStart("\xFF\xD8", 2);
const QByteArray kInserted = segment(0xED, "Photoshop 3.0");
const QByteArray kJfif = segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const QByteArray kComment = segment(0xFE, "made here");
const QByteArray kProfile = segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(300, '\xFF'));
const QByteArray kXmp = segment(0xE1, "http://ns.adobe.com/xap/1.0/");
const QByteArray kTables = segment(0xDB, QByteArray(65, '\x01'));
// A scan's header and data, whose bytes are never looked at.
const QByteArray kScan = segment(0xDA, QByteArray(10, '\x02')) + QByteArray("\xFF\x00\xFF\xD9\xFF\xED", 6)
    + QByteArray("\xFF\xD9", 2);

// Two segments that go in together: a run of resources longer than one
// segment holds, each segment with its own "Photoshop 3.0".
const QByteArray kExif = segment(0xE1, QByteArray("Exif\0\0II*\0", 10) + QByteArray(40, '\xE1'));
// FreeImage's own IPTC segment, where the program gave it none of its own.
const QByteArray kLibraryIptc = segment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(20, '\x1C'));

const QByteArray kTwoInserted = segment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(65519, '\xFF'))
    + segment(0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(3, '\xED'));

struct StreamCase {
    std::string name;
    QByteArray stream;
    QByteArray written;
    bool inserted;
    QByteArray segments = kInserted; // what is put in after the headers
    QByteArray beforeTables = QByteArray(); // what is put in before the tables
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<StreamCase> streamCases()
{
    const QByteArray rest = kXmp + kTables + kScan;
    return {
        // FreeImage's order: SOI, APP0, COM, APP2, (APP13), APP1, tables.
        {"after_the_header_comment_and_profile", kStart + kJfif + kComment + kProfile + rest,
         kStart + kJfif + kComment + kProfile + kInserted + rest, true},
        {"before_the_tables", kStart + kJfif + kTables + kScan, kStart + kJfif + kInserted + kTables + kScan, true},
        {"right_after_the_start", kStart + kTables + kScan, kStart + kInserted + kTables + kScan, true},
        {"a_profile_of_several_segments", kStart + kJfif + kProfile + kProfile + rest,
         kStart + kJfif + kProfile + kProfile + kInserted + rest, true},
        {"a_segment_without_data", kStart + segment(0xFE, "") + rest,
         kStart + segment(0xFE, "") + kInserted + rest, true},
        // Fill bytes before a marker stay before the segment.
        {"fill_bytes", kStart + "\xFF\xFF" + kJfif + "\xFF\xFF" + rest,
         kStart + "\xFF\xFF" + kJfif + "\xFF\xFF" + kInserted + rest, true},
        {"not_a_jpeg_stream", QByteArray("GIF89a\x01\0\x01\0", 10), QByteArray("GIF89a\x01\0\x01\0", 10), false},
        {"no_marker_after_a_segment", kStart + kJfif + "stray" + rest, kStart + kJfif + "stray" + rest, false},
        {"a_length_below_two", kStart + QByteArray("\xFF\xE0\x00\x01", 4) + rest,
         kStart + QByteArray("\xFF\xE0\x00\x01", 4) + rest, false},
        {"ends_within_a_segment", kStart + kJfif.left(9), kStart + kJfif.left(9), false},
        {"ends_on_a_markers_first_byte", kStart + kJfif + "\xFF", kStart + kJfif + "\xFF", false},
        {"empty", QByteArray(), QByteArray(), false},
        // Several segments go in together, in their order.
        {"two_segments_together", kStart + kJfif + kProfile + rest, kStart + kJfif + kProfile + kTwoInserted + rest,
         true, kTwoInserted},
        // Both places, as FreeImage's writer put its IPTC and EXIF segments.
        {"exif_after_the_xmp_segment", kStart + kJfif + kComment + kProfile + rest,
         kStart + kJfif + kComment + kProfile + kInserted + kXmp + kExif + kTables + kScan, true, kInserted, kExif},
        {"exif_alone_after_the_librarys_iptc_segment", kStart + kJfif + kProfile + kLibraryIptc + rest,
         kStart + kJfif + kProfile + kLibraryIptc + kXmp + kExif + kTables + kScan, true, QByteArray(), kExif},
        // Both places reached at one marker: in the stream's order, whatever
        // the order they were given in.
        {"both_before_the_tables", kStart + kJfif + kTables + kScan,
         kStart + kJfif + kInserted + kExif + kTables + kScan, true, kInserted, kExif},
        {"ends_between_the_two_places", kStart + kJfif + kXmp.left(7), kStart + kJfif + kInserted + kXmp.left(7), false,
         kInserted, kExif},
    };
}

class JpegSegmentInsertionStreams : public ::testing::TestWithParam<StreamCase> {};

// What is written, of the stream taken in pieces of `piece` bytes (0: all
// at once), after `first` bytes given alone.
QByteArray written(const StreamCase& c, int first, int piece, bool* inserted)
{
    const QByteArray& stream = c.stream;
    // The later place given first.
    Vesk::JpegSegmentInsertion insertion;
    insertion.add(c.beforeTables, Vesk::JpegSegmentInsertion::Place::BeforeTables);
    insertion.add(c.segments, Vesk::JpegSegmentInsertion::Place::AfterHeaders);
    QByteArray out;
    int at = 0;
    if (first > 0) {
        insertion.take(stream.constData(), std::size_t(first), out);
        at = first;
    }
    while (at < stream.size()) {
        const int n = piece > 0 ? std::min(piece, stream.size() - at) : stream.size() - at;
        insertion.take(stream.constData() + at, std::size_t(n), out);
        at += n;
    }
    insertion.finish(out);
    *inserted = insertion.inserted();
    return out;
}

TEST_P(JpegSegmentInsertionStreams, PutsTheSegmentInItsPlaceWhateverThePieces)
{
    const StreamCase& c = GetParam();
    bool inserted = false;
    EXPECT_EQ(written(c, 0, 0, &inserted), c.written);
    EXPECT_EQ(inserted, c.inserted);
    EXPECT_EQ(written(c, 0, 1, &inserted), c.written) << "a byte at a time";
    EXPECT_EQ(inserted, c.inserted);
    for (int first = 1; first < c.stream.size(); ++first) {
        ASSERT_EQ(written(c, first, 0, &inserted), c.written) << "cut after " << first << " bytes";
        ASSERT_EQ(inserted, c.inserted) << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, JpegSegmentInsertionStreams, ::testing::ValuesIn(streamCases()),
                         caseName<StreamCase>);

// Once the segment is in, the rest passes as it comes.
TEST(JpegSegmentInsertion, PassesTheRestOnceTheSegmentIsIn)
{
    Vesk::JpegSegmentInsertion insertion(kInserted);
    QByteArray out;
    EXPECT_FALSE(insertion.passing());
    const QByteArray head = kStart + kJfif + kTables;
    insertion.take(head.constData(), std::size_t(head.size()), out);
    EXPECT_TRUE(insertion.inserted());
    EXPECT_TRUE(insertion.passing());
    EXPECT_EQ(out, kStart + kJfif + kInserted + kTables);
}

} // namespace
