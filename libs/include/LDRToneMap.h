#ifndef BRIVANE_LDRTONEMAP_H
#define BRIVANE_LDRTONEMAP_H

/*
 * Signature of Sarnowe's LDRTMO: local tone mapping of an 8-bit picture
 * (shadows lifted, highlights brought in, local contrast kept).
 *
 *   dst, src     first bytes of the two pictures (same size and layout; may not overlap
 *                unless they are the same picture)
 *   rowSkip      bytes after the channels x width bytes of each row, in both pictures
 *   width/height pixels
 *   strength     0..100; 0 copies the picture unchanged
 *   channels     bytes per pixel: 3 (B, G, R) or 4 (B, G, R and a fourth byte copied as is)
 *   dither       1: dither the requantisation to 8 bits; 0: plain rounding
 *   keepColour   1: every channel follows the luminance gain (hue and saturation kept);
 *                0: saturation eases off where contrast is compressed
 *   progress     whole percentages, from the calling thread; may be null
 *
 * Returns 0; -1 when the arguments are unusable (nothing written); -3 when
 * memory ran out during the run (the picture incomplete); -4 when any other
 * failure stopped the run (the picture incomplete).
 */

#include <stdint.h>

#if defined(__GNUC__)
#define LDRTMO_API __attribute__((visibility("default")))
#else
#define LDRTMO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*LDRProgressFunc)(int percent);

typedef int (*LDRTMOFunc)(uint8_t* dst, const uint8_t* src, int rowSkip, int width, int height,
                          double strength, int channels, int dither, int keepColour,
                          LDRProgressFunc progress);

/* The entry itself, for hosts that link the library instead of loading it. */
LDRTMO_API int LDRTMO(uint8_t* dst, const uint8_t* src, int rowSkip, int width, int height, double strength,
                      int channels, int dither, int keepColour, LDRProgressFunc progress);

#ifdef __cplusplus
}
#endif

#endif
