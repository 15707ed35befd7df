// Each kernel of generate against its plain form on the same inputs: the
// count searches and word selects, whole selections, the value draws and
// the pair writer, over every kernel set this processor runs.
#include "build_target.hpp"
#include "kernel_sets.hpp"
#include "kernels/generate_kernels.hpp"
#include "kernels/random_lanes.hpp"
#include "listing/line_text.hpp"
#include "listing/selection.hpp"
#include "random_source.hpp"
#include "window/slot_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifdef TESTDATA_X86_64
#include <emmintrin.h>
#endif

#ifdef TESTDATA_AVX512_SIMDE
#include "emulated/choose_slots_avx512_simde.hpp"
#endif

// The kernels' helpers, compiled here as each baseline set compiles them.
namespace testdata::generate::plain {
#include "pieces/count_search_generic.hpp"
#include "pieces/word_select_generic.hpp"
} // namespace testdata::generate::plain

#ifdef TESTDATA_X86_64
namespace testdata::generate::sse2 {
#include "kernels/random_lanes_sse2.hpp"

#include "pieces/count_search_sse2.hpp"
#include "pieces/value_lanes_sse2.hpp"
} // namespace testdata::generate::sse2
#endif

namespace generate = testdata::generate;
using testdata::RandomSource;

namespace {

std::vector<generate::KernelSet> runnable_sets()
{
    return test_support::runnable_sets(generate::kernel_sets());
}

// The kinds that a selection of b among n slots by `kernels` gives from
// `seed`, and the random state it leaves.
std::vector<generate::Kind> selected_kinds(const generate::KernelSet& kernels, std::int32_t b, std::int32_t n,
                                           std::uint32_t seed, std::uint32_t& state)
{
    RandomSource rng;
    rng.seed(seed);
    generate::Selection selection(b, n);
    selection.choose(rng, kernels.choose_slots);
    state = rng.state();
    generate::KindScan scan = selection.kinds();
    std::vector<generate::Kind> listed(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        listed[static_cast<std::size_t>(i)] = scan.kind_of(i);
    }
    return listed;
}

// The selection kernels to hold to the plain one: every set this processor
// runs, and the AVX-512 kernel's source built on SIMDe's emulation, which
// every processor runs.
std::vector<generate::KernelSet> selection_sets()
{
    std::vector<generate::KernelSet> sets = runnable_sets();
#ifdef TESTDATA_AVX512_SIMDE
    const generate::KernelSet& plain = generate::kernel_sets().front();
    if (!test_support::left_out("avx512_simde")) {
        sets.push_back(
            {{"avx512_simde"}, generate::avx512_simde::emulated_choose_slots, plain.draw_values, plain.put_pairs});
    }
#else
    std::cout << "[ SKIPPED  ] kernel set avx512_simde: this build has no SIMDe\n";
#endif
    return sets;
}

// The position of the set bit of `bits` that has `rank` set bits below it,
// by a loop that clears the lower ones: the reference for the selects.
unsigned select_in_word_loop(std::uint64_t bits, unsigned rank)
{
    for (; rank != 0; --rank) {
        bits &= bits - 1;
    }
    return static_cast<unsigned>(std::countr_zero(bits));
}

// Running counts as the selection keeps them: 0 first, never decreasing,
// up to 32768, with unused positions at the end.
generate::RunningCounts some_counts(std::mt19937& random)
{
    generate::RunningCounts before{};
    const auto used = std::uniform_int_distribution<std::size_t>(1, 32)(random);
    const auto step_limit = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 2 : 1024;
    std::uniform_int_distribution<int> step(0, step_limit);
    for (std::size_t k = 1; k < before.size(); ++k) {
        before[k] = k < used ? static_cast<std::uint16_t>(std::min(before[k - 1] + step(random), 32768))
                             : generate::SlotWindow::unused;
    }
    return before;
}

} // namespace

TEST(GenerateKernels, CountSearchesAgree)
{
    std::mt19937 random(1);
    for (int round = 0; round < 2000; ++round) {
        const generate::RunningCounts before = some_counts(random);
        std::uint32_t top = 0;
        for (const auto count : before) {
            top = count == generate::SlotWindow::unused ? top : count;
        }
        // Every rank the selection can ask: below the live total, and the
        // edges of each count.
        for (std::uint32_t rank = 0; rank <= std::min<std::uint32_t>(top + 5, 32767); rank += rank < 100 ? 1 : 97) {
            const auto r = static_cast<std::uint16_t>(rank);
            const std::size_t plain = generate::plain::last_at_most(before, r);
            ASSERT_LE(before[plain], r);
            ASSERT_TRUE(plain == 31 || before[plain + 1] > r);
#ifdef TESTDATA_X86_64
            ASSERT_EQ(generate::sse2::last_at_most_sse2(before, r), plain) << "round " << round << " rank " << rank;
#endif
        }
    }
}

TEST(GenerateKernels, BroadwordSelectAgreesWithTheLoop)
{
    std::mt19937_64 random(2);
    std::vector<std::uint64_t> words{~std::uint64_t{0}, 1, std::uint64_t{1} << 63, 0x8000000000000001U,
                                     0x00FF00FF00FF00FFU};
    for (int i = 0; i < 3000; ++i) {
        // Sparse and dense words alike.
        std::uint64_t word = random();
        for (int thin = i % 4; thin > 0; --thin) {
            word &= random();
        }
        words.push_back(word | std::uint64_t{1} << (i % 64));
    }
    for (const std::uint64_t word : words) {
        const auto set = static_cast<unsigned>(std::popcount(word));
        for (unsigned rank = 0; rank < set; ++rank) {
            ASSERT_EQ(generate::plain::select_in_word(word, rank), select_in_word_loop(word, rank))
                << std::hex << word << " rank " << std::dec << rank;
        }
    }
}

// Every selection kernel over whole selections, window slides and
// compactions included, against the plain one; the plain one is held to
// the walk by generate_test.
TEST(GenerateKernels, SelectionsAgree)
{
    struct Case {
        std::int32_t b, n;
    };
    for (const Case c : {Case{0, 10}, Case{5, 5}, Case{3, 7}, Case{1, 100'000}, Case{33'000, 33'005},
                         Case{40'000, 80'000}, Case{200'000, 300'000}}) {
        std::uint32_t plain_state = 0;
        const std::vector<generate::Kind> plain =
            selected_kinds(generate::kernel_sets().front(), c.b, c.n, 77, plain_state);
        for (const generate::KernelSet& kernels : selection_sets()) {
            std::uint32_t state = 0;
            EXPECT_EQ(selected_kinds(kernels, c.b, c.n, 77, state), plain)
                << kernels.name << ": B " << c.b << " N " << c.n;
            EXPECT_EQ(state, plain_state) << kernels.name;
        }
    }
}

// Every selection kernel at the edges of its batches and its window: B and
// G of 0, 1 and either side of 32, 2048 and 32768, and B that leave a last
// batch of every length, with few slots of kind G (the draws then reduced
// modulo the slots left) and with a window that slides.
TEST(GenerateKernels, SelectionsAgreeAtTheEdges)
{
    const std::vector<generate::KernelSet> sets = selection_sets();
    std::vector<std::pair<std::int32_t, std::int32_t>> counts;
    for (const std::int32_t b : {0, 1, 31, 32, 33, 2047, 2048, 2049, 32767, 32768, 32769}) {
        for (const std::int32_t g : {0, 1, 31, 33, 2048, 32767, 32769}) {
            counts.emplace_back(b, g);
        }
    }
    for (std::int32_t tail = 0; tail < 32; ++tail) {
        counts.emplace_back(64 + tail, 3);
        counts.emplace_back(2048 + tail, 40'000);
    }
    std::mt19937 random(6);
    for (const auto& [b, g] : counts) {
        const std::uint32_t seed = random();
        std::uint32_t plain_state = 0;
        const std::vector<generate::Kind> plain =
            selected_kinds(generate::kernel_sets().front(), b, b + g, seed, plain_state);
        for (const generate::KernelSet& kernels : sets) {
            std::uint32_t state = 0;
            ASSERT_EQ(selected_kinds(kernels, b, b + g, seed, state), plain)
                << kernels.name << ": B " << b << " G " << g << " seed " << seed;
            ASSERT_EQ(state, plain_state) << kernels.name;
        }
    }
}

TEST(GenerateKernels, ValueDrawsAgree)
{
    const std::vector<generate::KernelSet> sets = runnable_sets();
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                    std::size_t{33}, std::size_t{1000}, std::size_t{1024}}) {
        for (const std::uint32_t seed : {0U, 1U, 0xFFFFFFFFU, 1'766'000'000U}) {
            for (const unsigned shift : {0U, 4U}) {
                RandomSource model;
                model.seed(seed);
                std::vector<std::uint16_t> expected(count);
                for (auto& value : expected) {
                    value = static_cast<std::uint16_t>(model.next() % 101 << shift);
                }
                for (const generate::KernelSet& kernels : sets) {
                    // One sentinel past the end, which no form may touch.
                    std::vector<std::uint16_t> values(count + 1, 0xBEEF);
                    RandomSource rng;
                    rng.seed(seed);
                    kernels.draw_values(rng, values.data(), count, shift);
                    EXPECT_EQ(rng.state(), model.state()) << kernels.name;
                    EXPECT_EQ(values.back(), 0xBEEF) << kernels.name;
                    values.pop_back();
                    EXPECT_EQ(values, expected) << kernels.name << ": " << count << " values, seed " << seed;
                }
            }
        }
    }
}

#ifdef TESTDATA_X86_64
// The vector remainder's reciprocal is exact for every draw.
TEST(GenerateKernels, VectorRemainderBy101IsExact)
{
    for (int first = 0; first < 32768; first += 8) {
        const __m128i x =
            _mm_setr_epi16(static_cast<short>(first), static_cast<short>(first + 1), static_cast<short>(first + 2),
                           static_cast<short>(first + 3), static_cast<short>(first + 4), static_cast<short>(first + 5),
                           static_cast<short>(first + 6), static_cast<short>(first + 7));
        alignas(16) std::uint16_t rest[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(rest), generate::sse2::remainder_101(x));
        for (int j = 0; j < 8; ++j) {
            ASSERT_EQ(rest[j], (first + j) % 101) << first + j;
        }
    }
}
#endif

// Lines of kind G from the pair table against the plain line writer, over
// even and odd counts, a chunk and the lengths around each form's steps.
TEST(GenerateKernels, PairsAgreeWithTheLineWriter)
{
    const auto pairs = generate::make_line_pairs();
    std::mt19937 random(5);
    std::vector<std::uint16_t> offsets(1024);
    for (auto& offset : offsets) {
        offset = static_cast<std::uint16_t>(random() % 101 << generate::line_shift);
    }
    const auto write = [&](std::size_t count, const generate::LinePair* table, generate::PairWriter put_pairs) {
        // Room for the padding that the last copy writes past the end.
        std::string text(count * generate::line_length + 16, '#');
        char* end = generate::put_g_slots(text.data(), offsets.data(), count, table, put_pairs);
        text.resize(static_cast<std::size_t>(end - text.data()));
        return text;
    };
    for (const generate::KernelSet& kernels : runnable_sets()) {
        std::vector<std::size_t> counts{1021, 1022, 1023, 1024};
        for (std::size_t count = 0; count < 20; ++count) {
            counts.push_back(count);
        }
        for (const std::size_t count : counts) {
            ASSERT_EQ(write(count, pairs.get(), kernels.put_pairs), write(count, nullptr, kernels.put_pairs))
                << kernels.name << ": " << count << " lines";
        }
    }
}

// The choice from the features a processor offers: the last set it runs,
// passing over the bit deposit where that is slow; on every processor
// model of the list as it says.
TEST(GenerateKernels, ChoiceFollowsTheFeatures)
{
    const auto choose = [](testdata::Features offered) -> const generate::KernelSet& {
        return testdata::last_wanted(generate::kernel_sets(), offered);
    };
    // Elsewhere the models of tests/processor_models.hpp alone say what
    // each processor chooses.
#ifdef TESTDATA_X86_64
    using namespace testdata::feature;
    constexpr testdata::Features up_to_sse41 = sse3 | ssse3 | sse41;
    constexpr testdata::Features haswell = up_to_sse41 | sse42 | popcnt | avx | avx2 | bmi1 | bmi2;
    constexpr testdata::Features skylake_x = haswell | fast_deposit | avx512f | avx512bw | avx512vl;
    const test_support::ChoiceCase cases[] = {
        {0, "sse2"},                                        // no more than the baseline
        {sse3 | ssse3, "sse2"},                             // Core 2
        {up_to_sse41 | bmi1 | bmi2, "sse41"},               // the deposit slow, no AVX2
        {up_to_sse41 | bmi1 | bmi2 | fast_deposit, "bmi2"}, // no AVX2
        {bmi1 | bmi2 | fast_deposit, "sse2"},               // no SSE4.1 for the draws
        {haswell & ~popcnt, "sse41"},                       // AVX2 set needs POPCNT
        {(haswell & ~bmi1) | fast_deposit, "sse41"},        // and BMI1
        {(haswell & ~avx2) | fast_deposit, "bmi2"},         // Sandy Bridge with BMI2
        {skylake_x | avx512vbmi2, "avx512"},                // Ice Lake, Zen 4
        {(skylake_x & ~avx512vl) | avx512vbmi2, "avx2"},    // AVX-512 set needs VL
        {(skylake_x & ~avx512bw) | avx512vbmi2, "avx2"},    // and BW
    };
    test_support::expect_choices(cases, choose);
#endif
    test_support::expect_model_choices("generate", choose);
}

// Under an emulated processor model: what it finds, runs and chooses.
TEST(GenerateKernels, RunsAndChoosesAsItsModel)
{
    test_support::expect_this_model("generate", generate::kernel_sets(), generate::chosen_kernels().name);
}
