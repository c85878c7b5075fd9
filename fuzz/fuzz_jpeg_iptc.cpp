// Feeds arbitrary JPEG files to the reading of their IPTC block (the first
// IPTC resource of the Photoshop segments before the first scan) and of its
// datasets, which the picture writer runs on the JPEG file a picture was
// opened from, makes the segments a saved JPEG file gets of them, and puts
// those segments into the file's own bytes as into the stream FreeImage
// writes. The input is the file, written to a file of this process under
// $TMPDIR. The block must lie within the bound and the file, the segments
// must be whole and hold only the block's datasets (IptcSegmentCheck.h),
// and the stream must come out whole and in order, with the segments once
// where they were put, or unchanged when nothing was.

#include "IptcSegmentCheck.h"

#include "algorithms/JpegSegmentInsertion.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/IptcMetadata.h"

#include "ReadOnlyFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_jpeg_iptc-XXXXXX"));
    QFile file(folder.filePath(QStringLiteral("input")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.flush();
    const QByteArray block = Vesk::ImageLibraryFile::jpegIptcBlock(Platform::ReadOnlyFile::open(file.fileName()));
    if (std::uint64_t(block.size()) > Vesk::ImageLibraryFile::kIptcBlockBound || std::size_t(block.size()) > size)
        __builtin_trap();
    const std::vector<Vesk::Iptc::Dataset> datasets = Vesk::Iptc::readDatasets(block);
    const QByteArray segment = Vesk::Iptc::jpegSegment(datasets);
    IptcSegmentCheck::check(segment, datasets);

    // The file as a stream, in pieces of a size its first byte gives.
    const QByteArray stream(reinterpret_cast<const char*>(data), int(size));
    const QByteArray inserted = segment.isEmpty() ? QByteArray("\xFF\xED\x00\x02", 4) : segment;
    Vesk::JpegSegmentInsertion insertion(inserted);
    const int piece = size ? 1 + data[0] % 64 : 1;
    QByteArray out;
    for (int at = 0; at < stream.size(); at += piece)
        insertion.take(stream.constData() + at, std::size_t(std::min(piece, stream.size() - at)), out);
    insertion.finish(out);
    if (!insertion.inserted()) {
        if (out != stream)
            __builtin_trap();
        return 0;
    }
    // The segment lies at some place p after the start: the output is the
    // stream's first p bytes, the segment, and the rest of the stream. The
    // bytes the two share from the start reach p, and at most the
    // segment's length past it (its bytes may repeat the stream's).
    if (out.size() != stream.size() + inserted.size())
        __builtin_trap();
    int shared = 0;
    while (shared < stream.size() && out[shared] == stream[shared])
        ++shared;
    for (int p = shared; p >= std::max(2, shared - inserted.size()); --p)
        if (out.mid(p, inserted.size()) == inserted && out.mid(p + inserted.size()) == stream.mid(p))
            return 0;
    __builtin_trap();
}
