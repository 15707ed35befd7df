// Error messages in the GNU form "tool: what: why" on standard error, and
// the final check that standard output took everything written to it.
#ifndef TESTDATA_DIAGNOSTICS_HPP
#define TESTDATA_DIAGNOSTICS_HPP

#include <iosfwd>
#include <string>
#include <string_view>

namespace testdata {

// The system's text for an errno value; 0, a failure that gave no reason,
// reads as EIO.
std::string error_text(int error_number);

class Diagnostics {
public:
    Diagnostics(std::string_view tool, std::ostream& errors) : tool_(tool), errors_(errors) {}

    // "tool: message"
    void report(std::string_view message) const;

    // "tool: what: why"
    void report(std::string_view what, std::string_view why) const;

    // "tool: what: " and the text of the errno value.
    void report(std::string_view what, int error_number) const;

    // Flushes `out` and reports "tool: write error: ..." when that or any
    // earlier write to it failed; false then. The reason is the one that
    // the stream's buffer recorded (descriptor_buffer.hpp), EIO where it
    // recorded none.
    bool check_output(std::ostream& out) const;

private:
    std::string_view tool_;
    std::ostream& errors_;
};

} // namespace testdata

#endif
