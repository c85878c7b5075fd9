#include "picturefiles/BmpRunLength.h"

#include "picturefiles/PictureFileWindow.h"

namespace Vesk {
namespace BmpRunLength {

Walk walk(PictureFileWindow& file, std::uint64_t dataAt, std::int64_t width, std::int64_t height)
{
    Walk found;
    if (width <= 0 || height <= 0)
        return found;
    const std::int64_t lastRow = height - 1;
    PictureFileCursor data(file, dataAt);
    std::int64_t x = 0;
    std::int64_t y = 0;
    // The rest of a run carried into the row above by ImageMagick's reader,
    // not yet drawn over: the row, and the pixels from its start it fills.
    std::int64_t restRow = -1;
    std::int64_t restEnd = 0;
    bool runJustPassedItsRow = false; // only an end-of-row code may follow
    auto stray = [&found](std::int64_t row) {
        found.strayRow = row;
        return found;
    };
    for (;;) {
        const std::uint64_t at = data.position();
        const int count = data.next();
        const int escape = data.next();
        if (count < 0 || escape < 0)
            return found;
        if (count > 0 || escape >= 3) {
            if (runJustPassedItsRow)
                return stray(y);
            const std::int64_t pixels = count > 0 ? count : escape;
            if (count == 0) {
                if (x + pixels > width)
                    return stray(y);
                if (!data.skip(std::uint64_t(escape + (escape & 1))))
                    return found;
            } else if (x + pixels > width && y < lastRow) {
                if (restRow >= 0 || x + pixels - width >= width)
                    return stray(y);
                restRow = y + 1;
                restEnd = x + pixels - width;
                runJustPassedItsRow = true;
            }
            x += pixels;
            if (restRow == y && x >= restEnd)
                restRow = -1;
            continue;
        }
        if (escape == 0) { // end of the row
            if (runJustPassedItsRow)
                runJustPassedItsRow = false;
            else if (restRow >= 0)
                return stray(restRow);
            if (y >= lastRow) {
                found.lastRowEndAt = static_cast<std::int64_t>(at);
                return found;
            }
            ++y;
            x = 0;
        } else if (escape == 1) { // end of the picture
            return restRow >= 0 ? stray(restRow - (runJustPassedItsRow ? 1 : 0)) : found;
        } else { // a move right and up
            const int right = data.next();
            const int up = data.next();
            if (right < 0 || up < 0)
                return found;
            if (runJustPassedItsRow || restRow >= 0 || x + right > width || y + up > lastRow)
                return stray(y);
            x += right;
            y += up;
        }
    }
}

} // namespace BmpRunLength
} // namespace Vesk
