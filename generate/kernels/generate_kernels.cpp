// generate's table of kernel sets, from its list.
#include "generate_kernels.hpp"

namespace testdata::generate {

TESTDATA_DEFINE_KERNEL_TABLE(TESTDATA_GENERATE_KERNEL_SETS)

} // namespace testdata::generate
