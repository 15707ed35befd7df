// Opens a kernel set's unit, once its tool's set prelude is included and
// TESTDATA_KERNEL_SET names the set: the set's target region (none for a
// baseline set) and its namespace, testdata::<tool>::<set>, with `target`,
// what the set's own forms need. The set's pieces and forms follow, and
// kernel_set_end.hpp closes both. No include guard: a unit includes it
// once.
// clang-format off
#if !TESTDATA_CAT(TESTDATA_BASELINE_, TESTDATA_KERNEL_SET)
TESTDATA_TARGET_REGION(TESTDATA_CAT(TESTDATA_TARGET_, TESTDATA_KERNEL_SET))
#endif
namespace testdata::TESTDATA_KERNEL_TOOL::TESTDATA_KERNEL_SET {
#if !TESTDATA_CAT(TESTDATA_BASELINE_, TESTDATA_KERNEL_SET)
constexpr Features target = needs_of(TESTDATA_CAT(TESTDATA_TARGET_, TESTDATA_KERNEL_SET));
#else
constexpr Features target = 0;
#endif
// clang-format on
