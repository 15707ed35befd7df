// Opens a kernel set's unit, once its tool's set prelude is included and
// TESTDATA_KERNEL_SET names the set: the set's target region (none for a
// set of its processor's baseline) and its namespace, testdata::<tool>::<set>, with `target`,
// what the set's own forms need. The set's pieces and forms follow, and
// kernel_set_end.hpp closes both. No include guard: a unit includes it
// once.
// Only x86-64 sets have targets beyond their processor's baseline (NEON is
// aarch64's), so only they open a region.
// clang-format off
#if defined(TESTDATA_X86_64) && !TESTDATA_CAT(TESTDATA_BASELINE_, TESTDATA_KERNEL_SET)
#define TESTDATA_KERNEL_SET_REGION 1
#else
#define TESTDATA_KERNEL_SET_REGION 0
#endif
#if TESTDATA_KERNEL_SET_REGION
TESTDATA_TARGET_REGION(TESTDATA_CAT(TESTDATA_TARGET_, TESTDATA_KERNEL_SET))
#endif
namespace testdata::TESTDATA_KERNEL_TOOL::TESTDATA_KERNEL_SET {
#if TESTDATA_KERNEL_SET_REGION
constexpr Features target = needs_of(TESTDATA_CAT(TESTDATA_TARGET_, TESTDATA_KERNEL_SET));
#else
constexpr Features target = 0;
#endif
// clang-format on
