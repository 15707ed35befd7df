// generate's AVX2 kernel set, for AVX2 with BMI2: the selection's draws in
// batches of 32 whose ranks are resolved in 16-bit lanes, the counts
// searched in 256-bit registers, the word by the bit deposit; the SSE4.1
// set's value draws and the SSE2 set's pair writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET avx2
#include "kernels/kernel_set_begin.hpp"

#include "pieces/batch_deletions_avx2.hpp"
#include "pieces/batch_draws_generic.hpp"
#include "pieces/batch_ranks_avx2.hpp"
#include "pieces/word_select_bmi2.hpp"

#include "pieces/batch_selection_bmi2.hpp"

#include "kernels/kernel_set_end.hpp"

TESTDATA_SELECTION_SET_ENTRY(0, true)
#endif
