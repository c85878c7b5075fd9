#include "raw/RawDevelopDriver.h"

#include "raw/RawDecoderCore.h"
#include "raw/RawDemosaic.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawLargeBlocks.h"
#include "raw/RawLoaderData.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Vesk {

namespace {

// sRGB primaries in XYZ (D50), one primary a row: X, Y, Z of red, green, blue.
const double kSrgbToXyzD50[3][3] = {
    {0.435859, 0.222385, 0.0139162},
    {0.385336, 0.717021, 0.0971389},
    {0.143023, 0.0605936, 0.713817},
};

int rotationFromFlip(int flip)
{
    switch (flip) {
    case 5:
        return 270;
    case 3:
        return 180;
    case 6:
        return 90;
    default:
        return 0;
    }
}

void clearResult(RawDecoderResult& result)
{
    result.pixels = LargeBuffer<std::uint16_t>();
    result.rows = std::vector<std::uint16_t*>();
    result.width = result.height = result.colors = 0;
}

// Checks the buffers that the decode is about to allocate against the frame
// cap before anything is reserved; a header may claim 65535 x 65535.
bool frameFits(RawDecoder& d)
{
    const bool needRaw = d.cfaPattern != 0 || d.colorCount == 1;
    const std::int64_t rawPixels = static_cast<std::int64_t>(d.rawWidth) * (d.rawHeight + 7);
    const std::int64_t pixels = static_cast<std::int64_t>(d.width) * d.height;
    int w = 0, h = 0;
    if (needRaw && rawPixels > d.limits.maximumFramePixels) {
        w = d.rawWidth;
        h = d.rawHeight;
    } else if (pixels > d.limits.maximumFramePixels) {
        w = d.width;
        h = d.height;
    } else {
        return true;
    }
    std::fprintf(stderr, "%s: Image too large (%d x %d)\n", d.fileName.toLocal8Bit().constData(), w, h);
    d.refusal = QStringLiteral("its raw frame of %1 x %2 pixels is larger than the %3 pixels that can be read")
                    .arg(w)
                    .arg(h)
                    .arg(d.limits.maximumFramePixels);
    return false;
}

// Checks that the file holds the data its loader needs for the whole frame
// (RawLoaderData.h) before the frame is made: a few hundred kilobytes may
// claim a frame of a gigabyte.
bool dataFits(RawDecoder& d)
{
    const RawDataCheck check = checkRawData(d);
    if (check.fits)
        return true;
    // The report the loader itself would give when its data ran out.
    std::fprintf(stderr, "%s: Unexpected end of file\n", d.fileName.toLocal8Bit().constData());
    d.refusal = check.reason;
    return false;
}

// Why identification found no raw picture in the file, in words.
QString whyNotRaw(const RawDecoder& d)
{
    return d.notRawReason.isEmpty() ? QStringLiteral("the camera raw decoder does not recognise its format")
                                    : d.notRawReason;
}

// Fills the result's pixel plane from the decoder's four-channel image: one
// sample a pixel (the pixel's own colour) for a mosaic, three for full colour.
void buildPixelPlane(RawDecoder& d, RawDecoderResult& result)
{
    const int w = d.width;
    const int h = d.height;
    const std::uint32_t cfa = d.cfaPattern;
    const int colors = cfa ? 1 : 3;
    // Every sample is written below.
    resizeLargeBuffer(result.pixels, static_cast<std::size_t>(w) * h * colors);
    result.rows.resize(static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        result.rows[static_cast<std::size_t>(r)] = result.pixels.data() + static_cast<std::size_t>(r) * w * colors;
#pragma omp parallel for schedule(static)
    for (int r = 0; r < h; ++r) {
        std::uint16_t* out = result.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < w; ++c) {
            const std::uint16_t* p = d.pixel(r, c);
            if (cfa) {
                // Colour 3 after the merge is a fourth colour of its own (the
                // merged greens are colour 1), so it keeps its own channel.
                out[c] = p[d.patternColor(static_cast<unsigned>(r), static_cast<unsigned>(c))];
            } else {
                out[3 * c] = p[0];
                out[3 * c + 1] = p[1];
                out[3 * c + 2] = p[2];
            }
        }
    }
    result.width = w;
    result.height = h;
    result.colors = colors;
}

} // namespace

int decodeRawFile(RawDecoder& d, const Platform::ReadOnlyFile& file, RawDecoderResult& result)
{
    const QString& path = file.name();
    d.fileName = path;
    d.refusal.clear();
    d.image = LargeBuffer<std::uint16_t>();
    d.tiffHeaderOffset = -1;
    clearResult(result);

    d.ownedStream = MemoryStream::readWhole(file);
    d.stream = d.ownedStream.get();
    if (!d.stream) {
        std::fputs("error\n", stdout);
        std::fflush(stdout);
        d.refusal = QStringLiteral("the file cannot be read into memory whole");
        return 3;
    }
    auto releaseAll = [&] {
        d.image = LargeBuffer<std::uint16_t>();
        d.rawImage = LargeBuffer<std::uint16_t>();
        d.meta = std::vector<unsigned char>();
        if (d.ownedStream)
            d.ownedStream->close();
        d.ownedStream.reset();
        d.stream = nullptr;
        clearResult(result);
    };

    d.useCameraWhiteBalance = false;
    d.halfSize = false;
    d.rawImage = LargeBuffer<std::uint16_t>();
    // Parsers report damaged metadata through the same unwinding as the
    // loaders; such a file is a decoder error, not an unknown format.
    if (d.runProtected([&] { d.identifyRawFormat(); }) != 0) {
        releaseAll();
        return 100;
    }
    d.useCameraWhiteBalance = true;
    if (d.rawCount == 0) {
        d.refusal = whyNotRaw(d);
        releaseAll();
        return 2;
    }
    if (d.cfaPattern == 1) {
        // The 16 x 16 layout names four filter colours whose meaning no
        // colour matrix of this decoder gives, and the development reads
        // two-by-two patterns only: refused rather than developed to noise.
        std::fprintf(stderr, "%s: Colour filter layout of 16 x 16 pixels is not supported\n",
                     path.toLocal8Bit().constData());
        d.refusal = QStringLiteral("its colour filter layout of 16 x 16 pixels is not one the decoder develops");
        releaseAll();
        return 100;
    }
    if (!frameFits(d) || !dataFits(d)) {
        releaseAll();
        return 100;
    }

    const int code = d.runProtected([&] {
        d.allocateFrame();
        d.reporter.reportProgress(20);
        d.seek(d.dataOffset);
        // Identification may have read past the end (a probe, a short
        // header); what the loader meets is reported on its own.
        d.stream->endOfFile = false;
        d.loadRawData();
        if (!d.rawImage.empty()) {
            d.copyVisiblePixels();
            d.rawImage = LargeBuffer<std::uint16_t>();
        }
        d.ownedStream->close();
        if (d.zeroIsBad)
            d.fillZeroPixels();
        d.scale_colors();
        d.pre_interpolate();
        // The 6 x 6 layout reaches the development as full colour: its
        // demosaic and output stage read two-by-two patterns only.
        if (d.cfaPattern == 2)
            d.interpolateSixBySixPattern();
        d.reporter.reportProgress(30);
        buildPixelPlane(d, result);
    });
    if (code != 0) {
        releaseAll();
        return 100;
    }

    result.cfaPattern = d.cfaPattern;
    result.preMergePattern = d.preMergePattern;
    result.colorCount = d.colorCount;
    result.model = QString::fromLatin1(d.model);
    const double smallest = std::min({double(d.preMultipliers[0]), double(d.preMultipliers[1]),
                                      double(d.preMultipliers[2])});
    result.whiteGain = 1.0 / smallest;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            result.cameraMatrix[i][j] = d.rgbFromCamera[i][j];
    }
    d.image = LargeBuffer<std::uint16_t>();
    d.meta = std::vector<unsigned char>();
    d.ownedStream.reset();
    d.stream = nullptr;
    return 0;
}

int decodeRawFile(RawDecoder& decoder, const QString& path, RawDecoderResult& result)
{
    return decodeRawFile(decoder, Platform::ReadOnlyFile::open(path), result);
}

namespace {

// Identifies `file` and checks its frame and data as a decode would before
// making the frame: the reason the decode would refuse it, or empty when it
// would go on to load it. With `asRaw` false a file that is not camera raw
// (or that cannot be read, or whose identification fails) is not refused.
QString identificationRefusal(const Platform::ReadOnlyFile& file, const RawDecoderLimits& limits, bool asRaw)
{
    std::unique_ptr<RawDecoder> d(new (std::nothrow) RawDecoder);
    if (!d)
        return QString();
    d->limits = limits;
    // Nothing of this look reaches the import log.
    d->reporter = RawReporter();
    d->fileName = file.name();
    d->tiffHeaderOffset = -1;
    d->ownedStream = MemoryStream::readWhole(file);
    d->stream = d->ownedStream.get();
    if (!d->stream)
        return asRaw ? QStringLiteral("the file cannot be read into memory whole") : QString();
    d->useCameraWhiteBalance = false;
    d->halfSize = false;
    if (d->runProtected([&] { d->identifyRawFormat(); }) != 0)
        return asRaw ? d->refusal : QString();
    if (d->rawCount == 0)
        return asRaw ? whyNotRaw(*d) : QString();
    if (!frameFits(*d) || !dataFits(*d))
        return d->refusal;
    return QString();
}

} // namespace

QString rawFileRefusal(const Platform::ReadOnlyFile& file, const RawDecoderLimits& limits)
{
    return identificationRefusal(file, limits, false);
}

QString rawFormatRefusal(const Platform::ReadOnlyFile& file, const RawDecoderLimits& limits)
{
    return identificationRefusal(file, limits, true);
}

QString rawFileRefusal(const QString& path, const RawDecoderLimits& limits)
{
    return rawFileRefusal(Platform::ReadOnlyFile::open(path), limits);
}

int developRawFileWithLimits(RawDevelopContext& context, const Platform::ReadOnlyFile& file,
                             const RawDecoderLimits& limits)
{
    const QString& path = file.name();
    context.reporter.reportProgress(10);
    std::unique_ptr<RawDecoder> decoder(new (std::nothrow) RawDecoder);
    if (!decoder)
        return 100;
    decoder->limits = limits;
    decoder->reporter = context.reporter;
    // The development's own buffers of an earlier file go first.
    context.greenPlane = LargeBuffer<std::uint16_t>();
    context.decisionMap = LargeBuffer<std::uint8_t>();
    RawDecoderResult& result = context.result;
    context.failure.clear();
    const int code = decodeRawFile(*decoder, file, result);
    if (code != 0) {
        context.failure = decoder->refusal;
        return code;
    }
    const int rotation = rotationFromFlip(decoder->flip);
    const int fujiWidth = decoder->fujiWidth;
    decoder.reset();

    context.rawWidth = result.width;
    context.rawHeight = result.height;
    context.orientation = rotation;
    context.d1xLayout = result.model == QLatin1String("D1X");
    if (context.d1xLayout)
        context.border = 8;
    context.fujiWidth = fujiWidth;
    context.fujiLayout = fujiWidth != 0;

    int outWidth = 0, outHeight = 0;
    {
        int w = result.width, h = result.height;
        if (context.fujiLayout) {
            w = fujiWidth * 2 + 1;
            h = (result.height - fujiWidth) * 2 + 1;
        } else if (context.d1xLayout) {
            h = result.height * 2 - 1;
        }
        outWidth = w - 2 * context.border;
        outHeight = h - 2 * context.border;
    }
    if (outWidth <= 0 || outHeight <= 0) {
        // Nothing would be left inside the border: a success without a
        // picture would follow.
        std::fprintf(stderr, "%s: Developed picture is empty\n", path.toLocal8Bit().constData());
        context.failure = QStringLiteral("nothing of its %1 x %2 picture is left inside the border of %3 pixels")
                              .arg(outWidth + 2 * context.border)
                              .arg(outHeight + 2 * context.border)
                              .arg(context.border);
        clearResult(result);
        return 100;
    }

    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            context.cameraMatrix[i][j] = result.cameraMatrix[i][j];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += context.cameraMatrix[k][i] * kSrgbToXyzD50[k][j];
            context.cameraToXyz[i][j] = sum;
        }
    }
    context.whiteGain = std::isfinite(result.whiteGain) ? result.whiteGain : 1.0;
    context.reporter.reportProgress(35);

    if (result.cfaPattern == 0) {
        // Full-colour data: every pixel has its three samples already.
    } else if (result.colorCount > 3) {
        demosaicVng4(context);
    } else {
        const QString& method = context.demosaicMethod;
        if (method == QLatin1String("vng4"))
            demosaicVng4(context);
        else
            demosaicHphd(context); // "hphd", "eahd" and any other name
    }
    return 1;
}

int developRawFileWithLimits(RawDevelopContext& context, const QString& path, const RawDecoderLimits& limits)
{
    return developRawFileWithLimits(context, Platform::ReadOnlyFile::open(path), limits);
}

int developRawFile(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    return developRawFileWithLimits(context, file, RawDecoderLimits());
}

} // namespace Vesk
