// The processor checks, by CPUID.
#include "cpu_features.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

#include <cstdint>
#include <cstring>

namespace testdata {

#ifdef TESTDATA_X86_64
namespace {

struct CpuidResult {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidResult cpuid(unsigned leaf, unsigned subleaf)
{
    CpuidResult r;
#ifdef _MSC_VER
    int regs[4] = {};
    __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
    r = {static_cast<unsigned>(regs[0]), static_cast<unsigned>(regs[1]), static_cast<unsigned>(regs[2]),
         static_cast<unsigned>(regs[3])};
#else
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// The register state the operating system saves on a switch, by XGETBV:
// a processor's AVX registers are of use only where it does.
std::uint64_t enabled_state()
{
#ifdef _MSC_VER
    return _xgetbv(0);
#else
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
#endif
}

struct Features {
    bool bmi2 = false;
    bool sse41 = false;
    bool fast_bit_deposit = false;
    bool avx2 = false;
};

Features detect()
{
    Features features;
    const CpuidResult vendor = cpuid(0, 0);
    if (vendor.eax < 1) {
        return features;
    }
    const CpuidResult leaf1 = cpuid(1, 0);
    constexpr unsigned sse41 = 1U << 19; // leaf 1, ECX
    features.sse41 = (leaf1.ecx & sse41) != 0;
    if (vendor.eax < 7) {
        return features;
    }
    const CpuidResult leaf7 = cpuid(7, 0);
    constexpr unsigned bmi1 = 1U << 3; // leaf 7, EBX
    constexpr unsigned bmi2 = 1U << 8;
    features.bmi2 = (leaf7.ebx & (bmi1 | bmi2)) == (bmi1 | bmi2);
    // AVX2 needs the system to save its registers: the XMM and YMM state,
    // XCR0 bits 1 and 2. OSXSAVE (leaf 1, ECX bit 27) says XGETBV may be
    // asked.
    constexpr unsigned osxsave = 1U << 27;
    constexpr unsigned avx = 1U << 28;
    if ((leaf1.ecx & (osxsave | avx)) == (osxsave | avx)) {
        const std::uint64_t state = enabled_state();
        constexpr std::uint64_t vector_state = 0x6;
        constexpr unsigned avx2 = 1U << 5; // leaf 7, EBX
        features.avx2 = (state & vector_state) == vector_state && (leaf7.ebx & avx2) != 0;
    }
    char name[12];
    std::memcpy(name, &vendor.ebx, 4);
    std::memcpy(name + 4, &vendor.edx, 4);
    std::memcpy(name + 8, &vendor.ecx, 4);
    features.fast_bit_deposit = features.bmi2;
    if (std::memcmp(name, "AuthenticAMD", 12) == 0 || std::memcmp(name, "HygonGenuine", 12) == 0) {
        const unsigned signature = leaf1.eax;
        const unsigned base = signature >> 8 & 0xFU;
        const unsigned family = base == 0xFU ? base + (signature >> 20 & 0xFFU) : base;
        features.fast_bit_deposit = features.bmi2 && family >= 0x19;
    }
    return features;
}

const Features& features()
{
    static const Features detected = detect();
    return detected;
}

} // namespace

bool has_bmi2() noexcept
{
    return features().bmi2;
}

bool has_sse41() noexcept
{
    return features().sse41;
}

bool has_fast_bit_deposit() noexcept
{
    return features().fast_bit_deposit;
}

bool has_avx2() noexcept
{
    return features().avx2;
}

#else
bool has_bmi2() noexcept
{
    return false;
}

bool has_sse41() noexcept
{
    return false;
}

bool has_fast_bit_deposit() noexcept
{
    return false;
}

bool has_avx2() noexcept
{
    return false;
}

#endif

} // namespace testdata
