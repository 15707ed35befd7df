// The instruction sets that kernels are built for beyond the x86-64
// baseline: each kernel namespace's target, written once, from which both
// its target region and the run-time check of its kernel sets follow.
#ifndef TESTDATA_INSTRUCTION_SETS_HPP
#define TESTDATA_INSTRUCTION_SETS_HPP

#include <cstdint>
#include <string_view>

// The target of each kernel namespace beyond the baseline, in the names
// of GCC's and clang's target attribute: TESTDATA_TARGET_<NAMESPACE>.
// tests/check_isolation.sh reads these lines to learn what each namespace
// may hold.
#define TESTDATA_TARGET_SSE41 "sse4.1"
#define TESTDATA_TARGET_BMI2 "bmi,bmi2"
#define TESTDATA_TARGET_AVX2 "avx2,bmi,bmi2,popcnt"
#define TESTDATA_TARGET_AVX512 "avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt"
// A namespace built for another's target names it.
#define TESTDATA_TARGET_AVX2_BROADWORD TESTDATA_TARGET_AVX2

// A target region: every function defined between these is compiled for
// the target, and nothing defined before it, so a kernel file includes
// every header first. cl needs no region: it takes any intrinsic anywhere
// and keeps the code around it to the baseline.
#define TESTDATA_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TESTDATA_TARGET_REGION(isa)                                                                                    \
    TESTDATA_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define TESTDATA_END_TARGET_REGION TESTDATA_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define TESTDATA_TARGET_REGION(isa) TESTDATA_PRAGMA(GCC push_options) TESTDATA_PRAGMA(GCC target(isa))
#define TESTDATA_END_TARGET_REGION TESTDATA_PRAGMA(GCC pop_options)
#else
#define TESTDATA_TARGET_REGION(isa)
#define TESTDATA_END_TARGET_REGION
#endif

namespace testdata {

// What a processor offers beyond the baseline, as bits. fast_deposit is
// no instruction set: BMI2's bit deposit in a few cycles, which AMD
// processors before Zen 3 take hundreds for.
using Features = std::uint32_t;
namespace feature {
inline constexpr Features sse3 = 1U << 0;
inline constexpr Features ssse3 = 1U << 1;
inline constexpr Features sse41 = 1U << 2;
inline constexpr Features sse42 = 1U << 3;
inline constexpr Features popcnt = 1U << 4;
inline constexpr Features avx = 1U << 5;
inline constexpr Features avx2 = 1U << 6;
inline constexpr Features bmi1 = 1U << 7;
inline constexpr Features bmi2 = 1U << 8;
inline constexpr Features fast_deposit = 1U << 9;
// AVX-512's foundation, byte and word lanes, and shorter vectors, with the
// mask and upper ZMM registers saved by the system; its bit shuffles.
inline constexpr Features avx512f = 1U << 10;
inline constexpr Features avx512bw = 1U << 11;
inline constexpr Features avx512vl = 1U << 12;
inline constexpr Features avx512vbmi2 = 1U << 13;
} // namespace feature

namespace detail {

struct TargetName {
    std::string_view name;
    Features features; // with every set the compilers take it to imply
};

// GCC's and clang's implications: each SSE level takes those below it,
// SSE4.2 takes POPCNT, AVX takes SSE4.2, AVX2 takes AVX, AVX-512F takes
// AVX2 and each AVX-512 extension takes AVX-512F. (AVX-512F and AVX2 also
// take FMA and F16C, which every processor with them has.)
inline constexpr Features up_to_sse41 = feature::sse3 | feature::ssse3 | feature::sse41;
inline constexpr Features up_to_avx = up_to_sse41 | feature::sse42 | feature::popcnt | feature::avx;
inline constexpr Features up_to_avx512f = up_to_avx | feature::avx2 | feature::avx512f;
inline constexpr TargetName target_names[] = {
    {"sse3", feature::sse3},
    {"ssse3", feature::sse3 | feature::ssse3},
    {"sse4.1", up_to_sse41},
    {"sse4.2", up_to_sse41 | feature::sse42 | feature::popcnt},
    {"popcnt", feature::popcnt},
    {"avx", up_to_avx},
    {"avx2", up_to_avx | feature::avx2},
    {"bmi", feature::bmi1},
    {"bmi2", feature::bmi2},
    {"avx512f", up_to_avx512f},
    {"avx512bw", up_to_avx512f | feature::avx512bw},
    {"avx512vl", up_to_avx512f | feature::avx512vl},
    {"avx512vbmi2", up_to_avx512f | feature::avx512bw | feature::avx512vbmi2},
};

} // namespace detail

// The features a target ("avx2,bmi,bmi2") needs a processor to have. A
// name not in the table above does not compile.
consteval Features needs_of(std::string_view target)
{
    Features needs = 0;
    while (!target.empty()) {
        const std::size_t comma = target.find(',');
        const std::string_view name = target.substr(0, comma);
        bool known = false;
        for (const detail::TargetName& entry : detail::target_names) {
            if (entry.name == name) {
                needs |= entry.features;
                known = true;
            }
        }
        if (!known) {
            throw "an instruction set that needs_of() does not know";
        }
        target = comma == std::string_view::npos ? std::string_view{} : target.substr(comma + 1);
    }
    return needs;
}

// Whether a processor with `offered` has every feature of `wanted`.
constexpr bool offers(Features offered, Features wanted) noexcept
{
    return (offered & wanted) == wanted;
}

} // namespace testdata

#endif
