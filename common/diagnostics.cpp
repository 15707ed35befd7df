// Error messages and the check of standard output.
#include "diagnostics.hpp"

#include "descriptor_buffer.hpp"
#include "error_number.hpp"

#include <cerrno>
#include <ostream>
#include <system_error>

namespace testdata {

std::string error_text(int error_number)
{
    return std::generic_category().message(error_or_eio(error_number));
}

void Diagnostics::report(std::string_view message) const
{
    // Flushed at once, so that a message is seen even if the tool dies later.
    errors_ << tool_ << ": " << message << '\n' << std::flush;
}

void Diagnostics::report(std::string_view what, std::string_view why) const
{
    errors_ << tool_ << ": " << what << ": " << why << '\n' << std::flush;
}

void Diagnostics::report(std::string_view what, int error_number) const
{
    report(what, error_text(error_number));
}

bool Diagnostics::check_output(std::ostream& out) const
{
    if (out) {
        out.flush();
    }
    if (out) {
        return true;
    }
    report("write error", failure_of(out));
    return false;
}

} // namespace testdata
