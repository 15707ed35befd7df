// Running out of memory as an error like any other: "tool: memory
// exhausted" and status 1, where the C++ runtime would abort.
#ifndef TESTDATA_MEMORY_EXHAUSTION_HPP
#define TESTDATA_MEMORY_EXHAUSTION_HPP

#include "diagnostics.hpp"

#include <new>
#include <ostream>
#include <string_view>

namespace testdata {

// What must not outlast the process when it ends without unwinding.
using ExitCleanup = void (*)() noexcept;

// Makes an end by std::terminate() that memory exhaustion caused (no
// memory left even for the exception, or a std::bad_alloc that nothing
// caught) report "tool: memory exhausted", run `cleanup` and end the
// process with status 1; any other terminate() ends it as before.
void end_exhaustion_with_status(std::string_view tool, ExitCleanup cleanup) noexcept;

// The status of `body()`, or 1 after "tool: memory exhausted" where memory
// ran out on its way: what its objects held (a temporary file among them)
// is given back as the exception passes.
template <class Body>
int status_unless_exhausted(std::string_view tool, std::ostream& errors, ExitCleanup cleanup, Body&& body)
{
    end_exhaustion_with_status(tool, cleanup);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Diagnostics(tool, errors).report("memory exhausted");
        return 1;
    }
}

} // namespace testdata

#endif
