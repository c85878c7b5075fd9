#ifndef BRIVANE_TMOPARAMBLOCK_H
#define BRIVANE_TMOPARAMBLOCK_H

/*
 * The parameter record that the tone-mapping node hands to Quillet's XDll, and
 * the signatures of Quillet's two entries. Plain C so that both sides of the
 * run-time boundary agree on it without sharing any code.
 *
 * The fields keep their order and meaning on every platform; on 64-bit hosts the
 * pointers are native, so the byte offsets differ from a 32-bit layout.
 *
 * Luminance units are those of the merge result (any positive scale); the
 * planes hold each channel divided by that luminance. Nothing in the block is
 * owned by the operator: it reads planes, luminance and tables, may overwrite
 * the work buffer, and writes only the output picture.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define TMO_API __attribute__((visibility("default")))
#else
#define TMO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the five lookup tables that the host builds for one run. */
enum {
    TMO_SRGB_TO_LINEAR_ENTRIES = 100001, /* float: encoded i x 1e-5 -> linear */
    TMO_LOG_ENTRIES = 100001,            /* float: ln of the entry above, ln(1e-8) at 0 */
    TMO_LINEAR_TO_SRGB_ENTRIES = 100001, /* uint8: linear i x 1e-5 -> 8-bit code, truncated */
    TMO_EXP_ENTRIES = 200001,            /* float: e^(-i x 1e-4) */
    TMO_EIGHTH_POWER_ENTRIES = 200001    /* float: (i x 1e-4)^8 */
};

typedef struct TMOParamBlock {
    int32_t width;               /* W, pixels */
    int32_t height;              /* H, pixels */
    float* planes;               /* three planes of W x H: blue, green, red over luminance */
    float* luminance;            /* W x H luminance values, rows from the top */
    float* work;                 /* W x H floats the operator may use freely (may be null) */
    float maxLuminance;          /* largest luminance of the picture */
    float clampedMinLuminance;   /* usable smallest luminance; 0 when unknown */
    float strength;              /* 1 - strength / 100: 1 = no compression, 0 = strongest */
    float detailOrOffset;        /* Balancer: 1 - local lighting / 100;
                                    Enhancer, Compressor: luminance offset (from bestGuessOffset) */
    float midTone;               /* display level of the scene's key, 0..1 encoded (0.5) */
    float fillLight;             /* Enhancer: fill light / 100; otherwise 0 */
    uint8_t* output;             /* first byte of the 8-bit BGR result, rows from the top */
    int32_t rowSkip;             /* bytes after the 3 x W bytes of each output row */
    float* srgbToLinear;         /* Balancer, Compressor; else null */
    uint8_t* linearToSrgb;       /* Balancer, Enhancer; else null */
    float* logTable;             /* Balancer; else null */
    float* expTable;             /* Balancer, Compressor; else null */
    float* eighthPowerTable;     /* Balancer, Enhancer; else null */
    int32_t reserved;            /* 0 */
} TMOParamBlock;

/* Progress in whole percent, called from the thread that called the operator. */
typedef void (*TMOProgressFunc)(int percent);

/* XDll: runs the operator that the set tables select (all five: Balancer;
 * linear-to-sRGB and eighth power: Enhancer; sRGB-to-linear and exponential:
 * Compressor). Returns 0; -1 or -2 when the block is unusable (no buffers, a
 * bad size or row skip, tables that name no operator), with nothing written;
 * -3 when memory ran out during the run, with the picture incomplete; -4 when
 * any other failure stopped the run, with the picture incomplete. */
typedef int (*TMOXDllFunc)(TMOParamBlock* block, TMOProgressFunc progress);

/* bestGuessOffset: luminance offset for the Enhancer and the Compressor, in the
 * luminance's own units, from the table and its extremes. `midTonePercent` is
 * the display level (percent of white, linear) where the scene's key should
 * land; `key` receives the scene's log-average luminance. The three ints are
 * reserved (0). Never negative, never NaN. */
typedef float (*TMOBestGuessOffsetFunc)(double midTonePercent, float* key, float maxLuminance,
                                        float minLuminance, int width, int height, int reserved1,
                                        int reserved2, int reserved3, float* luminance);

/* The entries themselves, for hosts that link the library instead of loading it. */
TMO_API int XDll(TMOParamBlock* block, TMOProgressFunc progress);
TMO_API float bestGuessOffset(double midTonePercent, float* key, float maxLuminance, float minLuminance, int width,
                      int height, int reserved1, int reserved2, int reserved3, float* luminance);

#ifdef __cplusplus
}
#endif

#endif
