// Colours of a camera from the built-in table or one of the fixed matrices.

#include "raw/RawCameraColorTable.h"
#include "raw/RawDecoderCore.h"

#include <cstring>
#include <string>

namespace Vesk {

const float builtinColorMatrices[4][12] = {
    {1.4032f, -0.2231f, -0.1016f, -0.5263f, 1.4816f, 0.017f, -0.0112f, 0.0183f, 0.9113f},
    {2.25f, 0.75f, -1.75f, -0.25f, -0.25f, 0.75f, 0.75f, -0.25f, -0.25f, -1.75f, 0.75f, 2.25f},
    {1.893f, -0.418f, -0.476f, -0.495f, 1.773f, -0.278f, -1.017f, -0.655f, 2.672f},
    {-1.936280f, 1.800443f, -1.448486f, 2.584324f, 1.405365f, -0.524955f, -0.289090f, 0.408680f, -1.204965f,
     1.082304f, 2.941367f, -1.818705f},
};

void RawDecoder::lookup_camera_colors(const char* cameraMake, const char* cameraModel)
{
    const std::string name = std::string(cameraMake) + " " + cameraModel;
    for (const CameraColorRow& row : cameraColorTable) {
        const std::size_t length = std::strlen(row.name);
        if (name.compare(0, length, row.name) != 0 || name.size() < length)
            continue;
        // Some bodies record 12 or 14 bits a sample by the photographer's
        // choice, and the table gives their levels for the deeper mode: a
        // maximum that lies past twice the full scale of the file's samples
        // (when the file states them) is brought down to that scale, and the
        // black with it.
        int shift = 0;
        if (row.maximum && bitsPerSample >= 8 && bitsPerSample < 16) {
            const std::uint32_t fullScale = (1u << bitsPerSample) - 1;
            while ((static_cast<std::uint32_t>(row.maximum) >> shift) > 2 * fullScale)
                ++shift;
            // Rounded: a 14-bit maximum of 15236 is 3809 in 12 bits.
            if (shift && (static_cast<std::uint32_t>(row.maximum) >> shift) * 10 > fullScale * 11)
                ++shift;
        }
        if (row.black)
            blackLevel = static_cast<std::uint32_t>(row.black) >> shift;
        if (row.maximum)
            whiteLevel = static_cast<std::uint32_t>(row.maximum) >> shift;
        if (row.matrix[0]) {
            double cameraFromXyz[4][3];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 3; ++j)
                    cameraFromXyz[i][j] = row.matrix[i * 3 + j] / 10000.0;
            }
            applyCameraXyzMatrix(cameraFromXyz);
        }
        return;
    }
}

void RawDecoder::set_builtin_matrix(int index)
{
    if (index < 0 || index > 3 || colorCount < 1 || colorCount > 4)
        return;
    rawColor = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < colorCount; ++j)
            rgbFromCamera[i][j] = builtinColorMatrices[index][i * colorCount + j];
    }
}

} // namespace Vesk
