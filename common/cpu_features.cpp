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

Features detect()
{
    using namespace feature;
    const CpuidResult vendor = cpuid(0, 0);
    if (vendor.eax < 1) {
        return 0;
    }
    Features offered = 0;
    const CpuidResult leaf1 = cpuid(1, 0);
    const auto bit = [](unsigned reg, unsigned at, Features f) {
        return (reg >> at & 1U) != 0 ? f : 0;
    };
    offered |= bit(leaf1.ecx, 0, sse3) | bit(leaf1.ecx, 9, ssse3) | bit(leaf1.ecx, 19, sse41) |
               bit(leaf1.ecx, 20, sse42) | bit(leaf1.ecx, 23, popcnt);
    // AVX needs the system to save its registers: the XMM and YMM state,
    // XCR0 bits 1 and 2. OSXSAVE (leaf 1, ECX bit 27) says XGETBV may be
    // asked.
    constexpr unsigned osxsave = 1U << 27;
    constexpr unsigned avx_bit = 1U << 28;
    const std::uint64_t state = (leaf1.ecx & (osxsave | avx_bit)) == (osxsave | avx_bit) ? enabled_state() : 0;
    constexpr std::uint64_t vector_state = 0x6;
    const bool saved = (state & vector_state) == vector_state;
    offered |= saved ? avx : 0;
    // AVX-512 needs the opmask and ZMM state saved too: XCR0 bits 5 to 7.
    constexpr std::uint64_t avx512_state = 0xE6;
    const bool saved512 = (state & avx512_state) == avx512_state;
    if (vendor.eax >= 7) {
        const CpuidResult leaf7 = cpuid(7, 0);
        offered |= bit(leaf7.ebx, 3, bmi1) | bit(leaf7.ebx, 8, bmi2) | (saved ? bit(leaf7.ebx, 5, avx2) : 0);
        if (saved512) {
            offered |= bit(leaf7.ebx, 16, avx512f) | bit(leaf7.ebx, 30, avx512bw) | bit(leaf7.ebx, 31, avx512vl) |
                       bit(leaf7.ecx, 6, avx512vbmi2);
        }
    }
    char name[12];
    std::memcpy(name, &vendor.ebx, 4);
    std::memcpy(name + 4, &vendor.edx, 4);
    std::memcpy(name + 8, &vendor.ecx, 4);
    bool slow_deposit = false;
    if (std::memcmp(name, "AuthenticAMD", 12) == 0 || std::memcmp(name, "HygonGenuine", 12) == 0) {
        const unsigned signature = leaf1.eax;
        const unsigned base = signature >> 8 & 0xFU;
        const unsigned family = base == 0xFU ? base + (signature >> 20 & 0xFFU) : base;
        slow_deposit = family < 0x19;
    }
    offered |= (offered & bmi2) != 0 && !slow_deposit ? fast_deposit : 0;
    return offered;
}

} // namespace

Features processor_features() noexcept
{
    static const Features detected = detect();
    return detected;
}

#else
Features processor_features() noexcept
{
    return 0;
}
#endif

} // namespace testdata
