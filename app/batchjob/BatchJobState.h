#pragma once

// The fields of one batch job as the reader leaves them. Plain data; owned
// and guarded by whoever runs the job.

#include <QString>

namespace Vesk {

enum BatchMode { BatchModeRaw = 0, BatchModeLdr = 1, BatchModeHdr = 2, BatchModeCompose = 3 };

struct BatchJobState {
    int colourSpace = -1; // 0 sRGB, 1 Adobe RGB, 2 ProPhoto
    int intent = -1;
    int quality = -1; // JPEG: 0 low, 1 middle, 2 high; others: FreeImage's default
    int mode = BatchModeRaw;
    QString inputFolder;
    QString outputFolder;
    int groupSize = -1;
    bool alignment = false;
    int toneMappingType = -1;
    bool jpegOutput = false;
    bool hdrOutput = false;
    bool overwrite = true;
    bool antiGhost = false;

    // The defaults a job starts from. The mode and the ghost flag go back to
    // RAW and off too, so a job that leaves them out gets a defined value.
    void reset() { *this = BatchJobState(); }
};

} // namespace Vesk
