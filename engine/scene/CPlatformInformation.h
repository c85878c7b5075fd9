#pragma once

// Identity and feature bits of the processor, read once with CPUID and kept
// for the life of the process, and the banner each engine instance writes to
// its log. The caches are filled on first use; the first calls come from the
// thread that initialises the first instance.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CLog;

class VESK_EXPORT CPlatformInformation {
public:
    enum CpuFeatures {
        CPU_FEATURE_SSE = 1 << 0,
        CPU_FEATURE_SSE2 = 1 << 1,
        CPU_FEATURE_SSE3 = 1 << 2,
        CPU_FEATURE_MMX = 1 << 3,
        CPU_FEATURE_MMXEXT = 1 << 4,
        CPU_FEATURE_3DNOW = 1 << 5,
        CPU_FEATURE_3DNOWEXT = 1 << 6,
        CPU_FEATURE_CMOV = 1 << 7,
        CPU_FEATURE_TSC = 1 << 8,
        CPU_FEATURE_FPU = 1 << 9,
        CPU_FEATURE_PRO = 1 << 10,
        CPU_FEATURE_HTT = 1 << 11
    };

    // "Vendor: brand", the vendor alone without a brand text, or the
    // machine's architecture where the processor cannot be asked.
    static const QString& getCpuIdentifier();
    static unsigned int getCpuFeatures();
    static bool hasCpuFeature(CpuFeatures feature);

    // Writes the banner: identifier and, where CPUID exists, one line per feature.
    static void log(CLog* log);

    CPlatformInformation() = delete;
};

} // namespace Vesk
