/*
 * Tests the identifier text and the feature bits worked out from CPUID values, on processors
 * described by hand, so that the results do not depend on the machine running them. A Cpu holds
 * the values a test cares about, and its snapshot() lays them out as the registers would, which is
 * the form cpuIdentifier() and cpuFeatures() take. The feature bits are tried row by row from a
 * table; only the last test reads the real processor.
 */
#include "CpuId.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Platform;

namespace {

// A processor described by hand: vendor, highest leaves, leaf 1 and the
// extended feature flags, and a brand text.
struct Cpu {
    const char* vendor = "GenuineIntel";
    unsigned int maxStandard = 0xD;
    unsigned int maxExtended = 0x80000008;
    unsigned int eax1 = 0x000906EA; // family 6, model 0x9E
    unsigned int ecx1 = 0;
    unsigned int edx1 = 0;
    unsigned int edxExtended = 0;
    const char* brand = "";

    CpuIdSnapshot snapshot() const
    {
        CpuIdSnapshot s;
        s.available = true;
        s.leaf0[0] = maxStandard;
        // CPUID returns the vendor text in EBX, EDX, ECX, but the array is in the order EAX, EBX,
        // ECX, EDX. So "Genu" goes to index 1, "ineI" to 3 and "ntel" to 2. A vendor needs at
        // least 12 characters, as that many are read.
        std::memcpy(&s.leaf0[1], vendor + 0, 4);
        std::memcpy(&s.leaf0[3], vendor + 4, 4);
        std::memcpy(&s.leaf0[2], vendor + 8, 4);
        s.leaf1[0] = eax1;
        s.leaf1[2] = ecx1;
        s.leaf1[3] = edx1;
        s.extended0[0] = maxExtended;
        s.extended1[3] = edxExtended;
        char text[48] = {};
        // A shorter brand is followed by zeros; one of 48 characters or more fills the field and
        // leaves no zero at its end.
        std::memcpy(text, brand, std::min<size_t>(48, std::strlen(brand)));
        std::memcpy(s.brand, text, 48);
        return s;
    }
};

constexpr unsigned int bit(int n)
{
    return 1u << n;
}

TEST(CpuIdentifier, VendorAloneWithoutBrand)
{
    Cpu cpu;
    cpu.maxExtended = 0x80000001; // no brand leaves at all
    EXPECT_EQ(cpuIdentifier(cpu.snapshot()), QStringLiteral("GenuineIntel"));
    // The brand leaves are there now, but blanks trim to nothing, so no colon may follow the
    // vendor.
    cpu.maxExtended = 0x80000008;
    cpu.brand = "   ";
    EXPECT_EQ(cpuIdentifier(cpu.snapshot()), QStringLiteral("GenuineIntel"));
}

TEST(CpuIdentifier, BrandIsTrimmedAndCutAtItsFirstZero)
{
    Cpu cpu;
    cpu.brand = "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ";
    EXPECT_EQ(cpuIdentifier(cpu.snapshot()), QStringLiteral("GenuineIntel: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"));

    Cpu full;
    full.vendor = "AuthenticAMD";
    full.brand = "AMD Ryzen 7 5800X 8-Core Processor              48 characters!!"; // 48 used, no zero
    EXPECT_EQ(cpuIdentifier(full.snapshot()), QStringLiteral("AuthenticAMD: AMD Ryzen 7 5800X 8-Core Processor"));
}

TEST(CpuIdentifier, WithoutCpuidOrStandardLeaves)
{
    CpuIdSnapshot none;
    EXPECT_EQ(cpuIdentifier(none), QStringLiteral("X86"));
    EXPECT_EQ(cpuFeatures(none), 0u);

    Cpu cpu;
    // With 0 as the highest leaf there is no leaf 1, so the bits set in it must not count.
    cpu.maxStandard = 0;
    cpu.edx1 = bit(0) | bit(25);
    EXPECT_EQ(cpuIdentifier(cpu.snapshot()), QStringLiteral("X86"));
    EXPECT_EQ(cpuFeatures(cpu.snapshot()), 0u);
}

struct FeatureCase {
    const char* name;
    Cpu cpu;
    unsigned int expected;
};

class CpuFeatureDecoder : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(CpuFeatureDecoder, Decodes)
{
    EXPECT_EQ(cpuFeatures(GetParam().cpu.snapshot()), GetParam().expected);
}

Cpu intel(unsigned int edx, unsigned int ecx = 0, unsigned int eax = 0x000906EA, unsigned int maxStandard = 0xD)
{
    Cpu c;
    c.edx1 = edx;
    c.ecx1 = ecx;
    c.eax1 = eax;
    c.maxStandard = maxStandard;
    return c;
}

// With maxExtended at 0x80000000 there is no leaf 0x80000001, and edxExtended is ignored whatever
// it holds.
Cpu amd(unsigned int edx, unsigned int edxExtended, unsigned int maxExtended = 0x80000008)
{
    Cpu c;
    c.vendor = "AuthenticAMD";
    c.edx1 = edx;
    c.edxExtended = edxExtended;
    c.maxExtended = maxExtended;
    return c;
}

// Bits 8 to 11 of eax are the family: 6 in 0x000906EA, 15 in 0x00000F29, and 15 plus an extended
// family of 1 in 0x00100F00. Among the Intel rows bit 28 means hyper-threading for the last two
// only.
const FeatureCase kFeatureCases[] = {
    {"intel_basic_bits", intel(bit(0) | bit(4) | bit(15) | bit(23) | bit(26), bit(0)),
     CpuFpu | CpuTsc | CpuCmov | CpuMmx | CpuSse2 | CpuSse3 | CpuPro},
    {"intel_sse_brings_mmxext", intel(bit(25)), CpuSse | CpuMmxExt | CpuPro},
    {"intel_leaf2_is_not_pro", intel(0, 0, 0x000906EA, 2), 0},
    {"intel_family6_bit28_is_not_ht", intel(bit(28), 0, 0x000906EA), CpuPro},
    {"intel_family15_bit28_is_ht", intel(bit(28), 0, 0x00000F29), CpuPro | CpuHyperThreading},
    {"intel_extended_family_bit28_is_ht", intel(bit(28), 0, 0x00100F00), CpuPro | CpuHyperThreading},
    {"intel_family15_without_bit28", intel(0, 0, 0x00000F29), CpuPro},
    {"intel_ignores_3dnow_bits", [] { Cpu c = intel(0); c.edxExtended = bit(31) | bit(30) | bit(22); return c; }(),
     CpuPro},
    {"amd_sse_without_mmxext", amd(bit(25), 0), CpuSse | CpuPro},
    {"amd_extended_bits", amd(bit(25), bit(22) | bit(30) | bit(31)),
     CpuSse | CpuMmxExt | Cpu3dNow | Cpu3dNowExt | CpuPro},
    {"amd_no_extended_leaf_1", amd(bit(25), bit(22) | bit(31), 0x80000000), CpuSse | CpuPro},
    {"amd_bit28_is_never_ht", amd(bit(28), 0), CpuPro},
    {"other_vendor_has_no_bits", [] { Cpu c = intel(bit(0) | bit(25)); c.vendor = "CentaurHauls"; return c; }(), 0},
};

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Table, CpuFeatureDecoder, ::testing::ValuesIn(kFeatureCases),
                         [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

TEST(CpuIdOfThisMachine, IsReadAndDecoded)
{
    const CpuIdSnapshot cpu = readCpuId();
    EXPECT_FALSE(cpuIdentifier(cpu).isEmpty());
#if defined(__x86_64__)
    // Every x86-64 processor has SSE and SSE2; the bits show when the vendor is decoded.
    ASSERT_TRUE(cpu.available);
    const QString identifier = cpuIdentifier(cpu);
    // Other vendors get no feature bits at all, so the check would fail for them.
    if (identifier.startsWith(QStringLiteral("GenuineIntel")) || identifier.startsWith(QStringLiteral("AuthenticAMD"))) {
        // Masked, since the remaining features differ between processors.
        EXPECT_EQ(cpuFeatures(cpu) & (CpuSse | CpuSse2 | CpuFpu), unsigned(CpuSse | CpuSse2 | CpuFpu));
    }
#endif
}

} // namespace
