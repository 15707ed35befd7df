// generate's AVX-512 kernel set, for AVX-512 (F, BW and VL) with BMI2: the
// selection's batch ranks resolved in one register of 32 lanes, its
// deletions as the AVX2 set makes them, the word by the bit deposit; the
// SSE4.1 set's value draws and the SSE2 set's pair writer. (Deletions with
// the 32 counts in one register and masked compares measured slower on
// an AMD EPYC of the Zen 4 generation, whose 512-bit operations take two passes, with
// bench/generate.sh.)
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET avx512
#include "kernels/kernel_set_begin.hpp"

#include "pieces/batch_deletions_avx2.hpp"
#include "pieces/batch_draws_generic.hpp"
#include "pieces/batch_ranks_avx512.hpp"
#include "pieces/word_select_bmi2.hpp"

#include "pieces/batch_selection_bmi2.hpp"

#include "kernels/kernel_set_end.hpp"

// Runs on Skylake-X and its kin, but their clock drops under 512-bit
// work: it wants VBMI2 as well, which the processors that keep their clock
// have (Ice Lake, Zen 4 and later).
TESTDATA_SELECTION_SET_ENTRY(feature::avx512vbmi2, true)
#endif
