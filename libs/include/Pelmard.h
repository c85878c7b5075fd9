#ifndef BRIVANE_PELMARD_H
#define BRIVANE_PELMARD_H

/*
 * Pelmard's writeEXR: writes a merge result (three chroma-ratio planes and a
 * luminance table) as an OpenEXR file.
 *
 *   path            the file, as bytes (UTF-8 on this platform); it is created
 *                   or truncated, and never deleted, even after a failure
 *   blue/green/red  width x height floats each, row by row from the top
 *   luminance       width x height floats, row by row from the top
 *
 * Each channel is plane value x luminance, formed in single precision; NaN,
 * infinities and negative values are written as 0. Channels R, G and B are
 * half floats when every value fits half's range (at most 65504), otherwise
 * 32-bit floats for the whole file; PIZ compression; rows increasing in y; no
 * alpha and no chromaticities (the format's default primaries are sRGB's).
 * The work runs on OpenEXR's global thread pool; when that pool has no
 * threads, it is given one per hardware thread first.
 *
 * Returns 0 when written; -1 for bad arguments (a null pointer, a size that
 * is not positive, more than 2^31 pixels; no file is created); -2 when the
 * file cannot be created or written, the close included; -3 when memory runs
 * out. No exception leaves the call.
 */

#if defined(__GNUC__)
#define PELMARD_API __attribute__((visibility("default")))
#else
#define PELMARD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*WriteEXRFunc)(const char* path, const float* blue, const float* green, const float* red,
                            const float* luminance, int width, int height);

PELMARD_API int writeEXR(const char* path, const float* blue, const float* green, const float* red,
                         const float* luminance, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
