// perturb's table of kernel sets, from its list.
#include "perturb_kernels.hpp"

namespace testdata::perturb {

TESTDATA_DEFINE_KERNEL_TABLE(TESTDATA_PERTURB_KERNEL_SETS)

} // namespace testdata::perturb
