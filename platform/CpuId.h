#pragma once

// The processor's CPUID answers that matter for identification, and pure
// decoders over them (so that any processor can be described in a test).

#include <QString>

namespace Platform {

// Feature bits, one per feature; the engine publishes the same values.
enum CpuFeatureBit : unsigned int {
    CpuSse = 1u << 0,
    CpuSse2 = 1u << 1,
    CpuSse3 = 1u << 2,
    CpuMmx = 1u << 3,
    CpuMmxExt = 1u << 4,
    Cpu3dNow = 1u << 5,
    Cpu3dNowExt = 1u << 6,
    CpuCmov = 1u << 7,
    CpuTsc = 1u << 8,
    CpuFpu = 1u << 9,
    CpuPro = 1u << 10,
    CpuHyperThreading = 1u << 11
};

// Registers in the order EAX, EBX, ECX, EDX.
struct CpuIdSnapshot {
    bool available = false;          // the CPUID instruction exists
    QString architecture = QStringLiteral("X86"); // named where CPUID is missing
    unsigned int leaf0[4] = {0, 0, 0, 0};         // EAX: highest standard leaf; vendor in EBX, EDX, ECX
    unsigned int leaf1[4] = {0, 0, 0, 0};         // signature and feature flags
    unsigned int extended0[4] = {0, 0, 0, 0};     // EAX: highest extended leaf
    unsigned int extended1[4] = {0, 0, 0, 0};     // extended feature flags
    unsigned int brand[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}; // leaves 0x80000002..4
};

// Asks this processor. Without CPUID (or on another architecture) the
// snapshot says so and names the architecture.
CpuIdSnapshot readCpuId();

// "Vendor: brand" (brand trimmed), the vendor alone without a brand, or the
// architecture name when CPUID is missing or reports no standard leaf.
QString cpuIdentifier(const CpuIdSnapshot& cpu);

// The CpuFeatureBit set. Only "GenuineIntel" and "AuthenticAMD" are decoded;
// any other vendor gives 0.
unsigned int cpuFeatures(const CpuIdSnapshot& cpu);

} // namespace Platform
