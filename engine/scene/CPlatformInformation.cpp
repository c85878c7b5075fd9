/*
 * Reads the processor's CPUID data once through the platform layer and derives an identifier text
 * and a feature mask from that one snapshot, each kept in a function-local static. Feature tests
 * and the log banner draw on these cached values, so repeated calls and several engine instances
 * see the same answers. The mask passes through without translation, which is why compile-time
 * checks tie the two enums together.
 */
#include "scene/CPlatformInformation.h"

#include "scene/CLog.h"

#include "CpuId.h"

namespace Vesk {

// The engine publishes the platform layer's feature bits unchanged.
constexpr bool sameBit(CPlatformInformation::CpuFeatures engine, Platform::CpuFeatureBit platform)
{
    // The casts let two unrelated enum types be compared by value.
    return static_cast<unsigned int>(engine) == static_cast<unsigned int>(platform);
}
// getCpuFeatures hands out the platform mask as it is, so a bit moved in only one of the enums has
// to stop the build instead of reporting the wrong feature.
static_assert(sameBit(CPlatformInformation::CPU_FEATURE_SSE, Platform::CpuSse)
                  && sameBit(CPlatformInformation::CPU_FEATURE_SSE2, Platform::CpuSse2)
                  && sameBit(CPlatformInformation::CPU_FEATURE_SSE3, Platform::CpuSse3)
                  && sameBit(CPlatformInformation::CPU_FEATURE_MMX, Platform::CpuMmx)
                  && sameBit(CPlatformInformation::CPU_FEATURE_MMXEXT, Platform::CpuMmxExt)
                  && sameBit(CPlatformInformation::CPU_FEATURE_3DNOW, Platform::Cpu3dNow)
                  && sameBit(CPlatformInformation::CPU_FEATURE_3DNOWEXT, Platform::Cpu3dNowExt)
                  && sameBit(CPlatformInformation::CPU_FEATURE_CMOV, Platform::CpuCmov)
                  && sameBit(CPlatformInformation::CPU_FEATURE_TSC, Platform::CpuTsc)
                  && sameBit(CPlatformInformation::CPU_FEATURE_FPU, Platform::CpuFpu)
                  && sameBit(CPlatformInformation::CPU_FEATURE_PRO, Platform::CpuPro)
                  && sameBit(CPlatformInformation::CPU_FEATURE_HTT, Platform::CpuHyperThreading),
              "feature bits differ between the engine and the platform layer");

namespace {

// Filled once; function-local statics make the first fill thread-safe.
const Platform::CpuIdSnapshot& snapshot()
{
    static const Platform::CpuIdSnapshot cpu = Platform::readCpuId();
    return cpu;
}

} // namespace

const QString& CPlatformInformation::getCpuIdentifier()
{
    static const QString identifier = Platform::cpuIdentifier(snapshot());
    return identifier;
}

unsigned int CPlatformInformation::getCpuFeatures()
{
    // On every x86 system this runs on, the operating system saves the SSE
    // state, so the SSE bits need no trial instruction.
    static const unsigned int features = Platform::cpuFeatures(snapshot());
    return features;
}

bool CPlatformInformation::hasCpuFeature(CpuFeatures feature)
{
    // With a mask of 10 (SSE2 is 2, MMX is 8), asking for MMX gives 10 & 8 = 8, true, and asking
    // for SSE3 gives 10 & 4 = 0, false.
    return (getCpuFeatures() & static_cast<unsigned int>(feature)) != 0;
}

void CPlatformInformation::log(CLog* log)
{
    if (!log)
        return;
    const QString rule = QStringLiteral("-------------------------");
    log->logMessage(QStringLiteral("CPU Identifier & Features"), LML_ROUTINE, 0, QString());
    log->logMessage(rule, LML_ROUTINE, 0, QString());
    log->logMessage(QStringLiteral(" *   CPU ID: ") + getCpuIdentifier(), LML_ROUTINE, 0, QString());
    // Without CPUID a column of zeros would look like real answers, so the feature lines are left
    // out and the closing rule directly follows the identifier.
    if (snapshot().available) {
        static const struct {
            const char* label;
            CpuFeatures bit;
        } lines[] = {
            {" *      SSE: ", CPU_FEATURE_SSE},     {" *     SSE2: ", CPU_FEATURE_SSE2},
            {" *     SSE3: ", CPU_FEATURE_SSE3},    {" *      MMX: ", CPU_FEATURE_MMX},
            {" *   MMXEXT: ", CPU_FEATURE_MMXEXT},  {" *    3DNOW: ", CPU_FEATURE_3DNOW},
            {" * 3DNOWEXT: ", CPU_FEATURE_3DNOWEXT}, {" *     CMOV: ", CPU_FEATURE_CMOV},
            {" *      TSC: ", CPU_FEATURE_TSC},     {" *      FPU: ", CPU_FEATURE_FPU},
            {" *      PRO: ", CPU_FEATURE_PRO},     {" *       HT: ", CPU_FEATURE_HTT},
        };
        for (const auto& line : lines) {
            log->logMessage(QString::fromLatin1(line.label) + (hasCpuFeature(line.bit) ? QLatin1Char('1') : QLatin1Char('0')),
                            LML_ROUTINE, 0, QString());
        }
    }
    log->logMessage(rule, LML_ROUTINE, 0, QString());
}

} // namespace Vesk
