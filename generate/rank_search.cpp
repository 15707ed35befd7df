// The processor check for the bit-deposit search.
#include "rank_search.hpp"

#ifdef TESTDATA_HAVE_BIT_DEPOSIT
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

#include <cstring>

namespace testdata::generate {

#ifdef TESTDATA_HAVE_BIT_DEPOSIT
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

bool detect_fast_bit_deposit()
{
    const CpuidResult vendor = cpuid(0, 0);
    // EAX of leaf 0 is the highest basic leaf; leaf 7 must not be read when it lies beyond that.
    if (vendor.eax < 7) {
        return false;
    }
    constexpr unsigned bmi2 = 1U << 8; // leaf 7, EBX
    if ((cpuid(7, 0).ebx & bmi2) == 0) {
        return false;
    }
    // The vendor's letters come in the order EBX, EDX, ECX, with no terminating zero, hence the
    // compare of exactly 12 bytes.
    char name[12];
    std::memcpy(name, &vendor.ebx, 4);
    std::memcpy(name + 4, &vendor.edx, 4);
    std::memcpy(name + 8, &vendor.ecx, 4);
    // Older families of these vendors report BMI2 but run the deposit in slow microcode, so the
    // flag alone does not settle it.
    if (std::memcmp(name, "AuthenticAMD", 12) == 0 || std::memcmp(name, "HygonGenuine", 12) == 0) {
        const unsigned signature = cpuid(1, 0).eax;
        const unsigned base = signature >> 8 & 0xFU;
        // The extended family counts only when the base is 15: base 0xF plus extended 0xA gives
        // 0x19, which passes.
        const unsigned family = base == 0xFU ? base + (signature >> 20 & 0xFFU) : base;
        return family >= 0x19;
    }
    return true;
}

} // namespace

bool fast_bit_deposit() noexcept
{
    // Detected once, on the first call; later calls, from any thread, reuse the result.
    static const bool fast = detect_fast_bit_deposit();
    return fast;
}
#else
bool fast_bit_deposit() noexcept
{
    return false;
}
#endif

} // namespace testdata::generate
