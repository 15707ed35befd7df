// What the processor offers beyond the x86-64 baseline, asked at run time.
// Only each tool's kernel choice and the tests ask it.
#ifndef TESTDATA_CPU_FEATURES_HPP
#define TESTDATA_CPU_FEATURES_HPP

#include "instruction_sets.hpp"

namespace testdata {

// The features of instruction_sets.hpp that this processor has, with
// registers the operating system saves where they need it; asked once.
// None on a processor that is not x86-64.
Features processor_features() noexcept;

// Whether this processor offers what a kernel set needs.
inline bool runs_here(Features needs) noexcept
{
    return offers(processor_features(), needs);
}

} // namespace testdata

#endif
