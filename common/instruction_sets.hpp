// The instruction sets that kernels are built for beyond the x86-64
// baseline: each kernel namespace's target, written once, from which both
// its target region and the run-time check of its kernel sets follow.
#ifndef TESTDATA_INSTRUCTION_SETS_HPP
#define TESTDATA_INSTRUCTION_SETS_HPP

#include <cstdint>
#include <string_view>

// The target of each kernel namespace beyond the baseline, in the names
// of GCC's and clang's target attribute: TESTDATA_TARGET_<namespace>, by
// the set's own name, which its unit's begin header pastes.
#define TESTDATA_TARGET_sse41 "sse4.1"
#define TESTDATA_TARGET_bmi2 "bmi,bmi2"
#define TESTDATA_TARGET_avx2 "avx2,bmi,bmi2,popcnt"
#define TESTDATA_TARGET_avx512 "avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt"
// A namespace built for another's target names it.
#define TESTDATA_TARGET_avx2_broadword TESTDATA_TARGET_avx2
// The x86-64 sets built for its baseline alone, which open no target
// region (no aarch64 set opens one).
#define TESTDATA_BASELINE_plain 1
#define TESTDATA_BASELINE_sse2 1

#define TESTDATA_CAT_(a, b) a##b
#define TESTDATA_CAT(a, b) TESTDATA_CAT_(a, b)
#define TESTDATA_STRING_(a) #a
#define TESTDATA_STRING(a) TESTDATA_STRING_(a)

// The namespaces beyond the baseline, each with its target:
// tests/instruction_table.cpp prints them for tests/check_isolation.sh,
// which holds each namespace's code to its target.
// clang-format off
#define TESTDATA_KERNEL_TARGETS(target) \
    target(sse41, TESTDATA_TARGET_sse41) \
    target(bmi2, TESTDATA_TARGET_bmi2) \
    target(avx2, TESTDATA_TARGET_avx2) \
    target(avx2_broadword, TESTDATA_TARGET_avx2_broadword) \
    target(avx512, TESTDATA_TARGET_avx512)

// Every feature the kernel choice reads, one line each, by the name that
// tests/processor_models.hpp and tests/check_isolation.sh use.
#define TESTDATA_FEATURES(feature) \
    feature(sse3) \
    feature(ssse3) \
    feature(sse41) \
    feature(sse42) \
    feature(popcnt) \
    feature(avx) \
    feature(avx2) \
    feature(bmi1) \
    feature(bmi2) \
    feature(fast_deposit) \
    feature(avx512f) \
    feature(avx512bw) \
    feature(avx512vl) \
    feature(avx512vbmi2)
// clang-format on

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

// What a processor offers beyond the baseline, as bits, one a feature of
// the list above. fast_deposit is no instruction set: BMI2's bit deposit
// in a few cycles, which AMD processors before Zen 3 take hundreds for.
// AVX-512's foundation, byte and word lanes, and shorter vectors are taken
// with the mask and upper ZMM registers saved by the system; avx512vbmi2
// is its bit shuffles.
using Features = std::uint32_t;
namespace detail {
enum FeatureBit : unsigned {
#define TESTDATA_FEATURE_BIT(name) name##_bit,
    TESTDATA_FEATURES(TESTDATA_FEATURE_BIT)
#undef TESTDATA_FEATURE_BIT
};
} // namespace detail
namespace feature {
#define TESTDATA_FEATURE_CONSTANT(name) inline constexpr Features name = 1U << detail::name##_bit;
TESTDATA_FEATURES(TESTDATA_FEATURE_CONSTANT)
#undef TESTDATA_FEATURE_CONSTANT
} // namespace feature

// Each feature by its name.
struct FeatureName {
    std::string_view name;
    Features feature;
};
inline constexpr FeatureName feature_names[] = {
#define TESTDATA_FEATURE_NAME(name) {#name, feature::name},
    TESTDATA_FEATURES(TESTDATA_FEATURE_NAME)
#undef TESTDATA_FEATURE_NAME
};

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
