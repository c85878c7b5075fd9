// Feeds arbitrary TIFF files to the reading of their IPTC block (the first
// directory's IPTC-NAA entry, whatever its type, count and place) and of
// its datasets, which the picture writer runs on the TIFF file a picture was
// opened from, gives the datasets to a bitmap as its IPTC metadata and makes
// the segments a saved JPEG file gets of them. The input is the file,
// written to a file of this process under $TMPDIR. The datasets must lie
// within the block, the JPEG file FreeImage writes of the bitmap must be
// written (too many datasets would fail the save), and the segments must
// be whole and hold only the block's datasets (IptcSegmentCheck.h).

#include "IptcSegmentCheck.h"

#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/IptcMetadata.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_tiff_iptc-XXXXXX"));
    QFile file(folder.filePath(QStringLiteral("input")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.flush();
    const QByteArray block = Vesk::ImageLibraryFile::tiffIptcBlock(Platform::ReadOnlyFile::open(file.fileName()));
    if (std::uint64_t(block.size()) > Vesk::ImageLibraryFile::kIptcBlockBound || std::size_t(block.size()) > size)
        __builtin_trap();
    const std::vector<Vesk::Iptc::Dataset> datasets = Vesk::Iptc::readDatasets(block);
    std::size_t taken = 0;
    for (const Vesk::Iptc::Dataset& dataset : datasets)
        taken += 5 + std::size_t(dataset.value.size());
    if (taken > std::size_t(block.size()))
        __builtin_trap();
    IptcSegmentCheck::check(Vesk::Iptc::jpegSegment(datasets), datasets);

    FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
    if (!bitmap)
        return 0;
    Vesk::Iptc::setMetadata(bitmap, datasets);
    FIMEMORY* memory = FreeImage_OpenMemory();
    const bool saved = FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, 0);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    if (!saved)
        __builtin_trap();
    return 0;
}
