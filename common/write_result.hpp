// What writing came to, as both tools report it: done, or failed with the
// errno that the failure is reported with.
#ifndef TESTDATA_WRITE_RESULT_HPP
#define TESTDATA_WRITE_RESULT_HPP

#include "descriptor_buffer.hpp"

#include <ios>

namespace testdata {

struct WriteResult {
    bool failed = false;
    int error_number = 0; // for a failed write: its errno, or EIO where none was kept

    // `out`'s state, with the reason its buffer kept (descriptor_buffer.hpp);
    // a stream's failure stays, so asking again gives the same result.
    static WriteResult of(const std::ios& out) noexcept
    {
        return out.fail() ? WriteResult{true, failure_reason(out)} : WriteResult{};
    }
};

} // namespace testdata

#endif
