// Runs the whole raw road on the input as a file: identification, loading,
// black level and scaling, the demosaic and the output stage at full size,
// through the importer's calls (develop, output size, convert, end). The size
// floor is lowered so that small inputs reach the parsers. The frame cap is a
// quarter megapixel: instrumented, the demosaic and output stage cost about
// 10 microseconds a pixel in one thread (35 times the optimised build), so a
// 4-megapixel frame would run past the 5-second timeout without hanging; at
// this cap a timeout means a real hang.

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawDevelopment.h"
#include "raw/RawOutputStage.h"

#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Vesk;

namespace {

int developWithFuzzLimits(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    RawDecoderLimits limits;
    limits.minimumFileSize = 0;
    limits.maximumFramePixels = 262144;
    return developRawFileWithLimits(context, file, limits);
}

const RawDecoderOperations kFuzzOperations = {&developWithFuzzLimits, &developRawOutput};

// The decoder reads files: each input is written to one file of this process.
const std::string& inputPath()
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_raw_decode_" + std::to_string(getpid())
               + ".raw";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = inputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;

    setRawDecoderOperations(&kFuzzOperations);
    RawDevelopContext* context = createRawDevelopContext();
    context->demosaicMethod = (size & 1) ? QStringLiteral("vng4") : QStringLiteral("hphd");
    beginRawDevelopment(context);
    const int code = developRawImage(QString::fromStdString(path));
    if (code != 1 && code != 2 && code != 3 && code != 100)
        std::abort();   // a result outside the contract
    if (code == 1) {
        int width = 0, height = 0;
        getRawOutputSize(width, height);
        convertRawToImage(0, width, height, 1);
    }
    endRawDevelopment();
    if (rawDevelopmentInProgress())
        std::abort();
    return 0;
}
