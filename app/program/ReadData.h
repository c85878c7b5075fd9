#pragma once

// ReadData, the function HDR Brivane exports for whatever loads it: decodes a
// camera raw file by running the outside converter "dcraw" (found on PATH)
// and returns its picture. The program itself never calls it: its own raw
// files are decoded by the engine.

#include <opencv2/core/types_c.h>

#define BRIVANE_RAW_EXPORT __attribute__((visibility("default")))

extern "C" {

// `path` in the locale's encoding. `quality` -1 half size ("-h"), 0 to 3
// interpolation quality ("-q N"), anything else as 0; `bits` 16 gives 16 bits
// a sample ("-4"), anything else 8; `cameraWhiteBalance` non-zero adds "-w".
// Returns a new three-channel image (red, green, blue), rows packed back to
// back (row step width x 3, or width x 6 at 16 bits), that the caller frees
// with cvReleaseImage; null when the converter is missing, fails, sends
// anything but a "P6" picture of 1 to 65535 pixels a side and at most 2 GiB,
// stops early, or sends nothing for 30 s (10 minutes in all): the converter
// is then ended.
BRIVANE_RAW_EXPORT IplImage* ReadData(const char* path, int quality, int bits, int cameraWhiteBalance);
}
