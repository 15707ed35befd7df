// Closes a kernel set's namespace and target region, which
// kernel_set_begin.hpp opened, and names what the set's entry needs:
// TESTDATA_KERNEL_SET_ENTRY, the head of its definition, built for the
// baseline as every caller of the table is; TESTDATA_KERNEL_SET_NAME, the
// set's name; and `this_set`, its namespace. No include guard: a unit
// includes it once.
// clang-format off
} // namespace testdata::<tool>::<set>
#if TESTDATA_KERNEL_SET_REGION
TESTDATA_END_TARGET_REGION
#endif
namespace testdata::TESTDATA_KERNEL_TOOL {
namespace {
namespace this_set = TESTDATA_KERNEL_SET;
} // namespace
} // namespace testdata::<tool>
#define TESTDATA_KERNEL_SET_NAME TESTDATA_STRING(TESTDATA_KERNEL_SET)
#define TESTDATA_KERNEL_SET_ENTRY                                                                                      \
    const testdata::TESTDATA_KERNEL_TOOL::KernelSet&                                                                   \
        testdata::TESTDATA_KERNEL_TOOL::TESTDATA_CAT(TESTDATA_KERNEL_SET, _kernel_set)() noexcept
// clang-format on
