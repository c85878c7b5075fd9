/*
 * Reads the processor's CPUID registers into a snapshot and turns such a snapshot into an
 * identifying text and a set of feature bits. Only readCpuId asks the hardware; the two decoders
 * work from the snapshot alone, so one read can serve both. A leaf is asked for only when the
 * processor reports it, and what was not asked stays zero, which the decoders take as absent.
 */
#include "CpuId.h"

#include <QSysInfo>

#include <cstring>

#if (defined(__i386__) || defined(__x86_64__)) && defined(__has_include)
#  if __has_include(<cpuid.h>)
#    include <cpuid.h>
#    define BRIVANE_HAVE_CPUID 1
#  endif
#endif

namespace Platform {

namespace {

QString vendorOf(const CpuIdSnapshot& cpu)
{
    char vendor[13];
    // The twelve letters are spread over EBX, EDX and ECX in that order, hence the indexes 1, 3,
    // 2: "Genu", "ineI" and "ntel" make "GenuineIntel". The registers carry no end mark, so the
    // thirteenth byte is set to zero for fromLatin1.
    std::memcpy(vendor + 0, &cpu.leaf0[1], 4);
    std::memcpy(vendor + 4, &cpu.leaf0[3], 4);
    std::memcpy(vendor + 8, &cpu.leaf0[2], 4);
    vendor[12] = 0;
    return QString::fromLatin1(vendor);
}

bool bit(unsigned int value, int index)
{
    return (value >> index) & 1u;
}

} // namespace

CpuIdSnapshot readCpuId()
{
    CpuIdSnapshot cpu;
#ifdef BRIVANE_HAVE_CPUID
#  if defined(__x86_64__)
    // Every x86-64 processor has the instruction, so nothing is tested here.
    cpu.available = true;
#  else
    // On 32-bit x86 this tests the identification flag first and answers 0
    // without CPUID (a processor reporting no standard leaf is treated alike).
    cpu.available = __get_cpuid_max(0, nullptr) != 0;
#  endif
    if (!cpu.available)
        return cpu;
    __cpuid(0, cpu.leaf0[0], cpu.leaf0[1], cpu.leaf0[2], cpu.leaf0[3]);
    if (cpu.leaf0[0] >= 1)
        __cpuid(1, cpu.leaf1[0], cpu.leaf1[1], cpu.leaf1[2], cpu.leaf1[3]);
    __cpuid(0x80000000, cpu.extended0[0], cpu.extended0[1], cpu.extended0[2], cpu.extended0[3]);
    if (cpu.extended0[0] >= 0x80000001u)
        __cpuid(0x80000001, cpu.extended1[0], cpu.extended1[1], cpu.extended1[2], cpu.extended1[3]);
    // Each brand leaf holds 16 of the 48 letters and is checked on its own. With a highest leaf of
    // 0x80000003 only the first two are filled, and cpuIdentifier, which wants 0x80000004, then
    // leaves the brand out.
    for (unsigned int i = 0; i < 3; ++i) {
        if (cpu.extended0[0] >= 0x80000002u + i)
            __cpuid(0x80000002u + i, cpu.brand[i][0], cpu.brand[i][1], cpu.brand[i][2], cpu.brand[i][3]);
    }
#else
    cpu.architecture = QSysInfo::currentCpuArchitecture();
    if (cpu.architecture.isEmpty())
        cpu.architecture = QStringLiteral("unknown");
#endif
    return cpu;
}

QString cpuIdentifier(const CpuIdSnapshot& cpu)
{
    if (!cpu.available || cpu.leaf0[0] == 0)
        return cpu.architecture;
    QString identifier = vendorOf(cpu);
    if (cpu.extended0[0] >= 0x80000004u) {
        char brand[49];
        std::memcpy(brand, cpu.brand, 48);
        brand[48] = 0; // cut at the first zero byte, or after all 48
        const QString text = QString::fromLatin1(brand).trimmed();
        if (!text.isEmpty())
            identifier += QLatin1String(": ") + text;
    }
    return identifier;
}

unsigned int cpuFeatures(const CpuIdSnapshot& cpu)
{
    if (!cpu.available || cpu.leaf0[0] == 0)
        return 0;
    const QString vendor = vendorOf(cpu);
    const bool intel = vendor == QLatin1String("GenuineIntel");
    const bool amd = vendor == QLatin1String("AuthenticAMD");
    if (!intel && !amd)
        return 0;

    const unsigned int eax = cpu.leaf1[0];
    const unsigned int ecx = cpu.leaf1[2];
    const unsigned int edx = cpu.leaf1[3];
    unsigned int features = 0;
    if (bit(edx, 0))
        features |= CpuFpu;
    if (bit(edx, 4))
        features |= CpuTsc;
    if (bit(edx, 15))
        features |= CpuCmov;
    if (bit(edx, 23))
        features |= CpuMmx;
    if (bit(edx, 25))
        features |= CpuSse;
    if (bit(edx, 26))
        features |= CpuSse2;
    if (bit(ecx, 0))
        features |= CpuSse3;

    if (intel) {
        if (cpu.leaf0[0] >= 3)
            features |= CpuPro;
        // Intel's SSE includes the integer MMX extensions.
        if (bit(edx, 25))
            features |= CpuMmxExt;
        // The family sits in bits 8 to 11 of the signature: 0xF29 gives 0xF, so bit 28 counts
        // there.
        const unsigned int family = (eax >> 8) & 0xF;
        const unsigned int extendedFamily = (eax >> 20) & 0xF;
        if (bit(edx, 28) && (extendedFamily != 0 || family == 0xF))
            features |= CpuHyperThreading;
    } else {
        features |= CpuPro;
        // The same bound as in readCpuId: anything above 0x80000000 means that leaf 0x80000001 was
        // read.
        if (cpu.extended0[0] > 0x80000000u) {
            const unsigned int extEdx = cpu.extended1[3];
            if (bit(extEdx, 31))
                features |= Cpu3dNow;
            if (bit(extEdx, 30))
                features |= Cpu3dNowExt;
            if (bit(extEdx, 22))
                features |= CpuMmxExt;
        }
    }
    return features;
}

} // namespace Platform
