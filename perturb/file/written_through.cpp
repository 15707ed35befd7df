// A copy put in place by writing its target through from the temporary
// file: what a file that cannot be replaced, or a device, gets.
#include "written_through.hpp"

#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "file_api.hpp"

#include <cerrno>
#include <vector>

namespace testdata::perturb {

namespace fs = std::filesystem;

#ifndef _WIN32
bool write_through(const fs::path& temporary, const CopyTarget& target, std::error_code& why)
{
    const auto fail = [&why](int error_number) {
        why = std::error_code(error_or_eio(error_number), std::generic_category());
        return false;
    };
    const TargetPolicy& policy = target.policy();
    const int from = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return fail(errno);
    }
    const HeldSignals held(policy.holds_signals);
    // No reader on a FIFO refuses the open, rather than wait for one.
    const int flags = policy.opened_as_special ? O_WRONLY | O_NONBLOCK : O_WRONLY | O_TRUNC;
    const int to = ::open(target.real.c_str(), flags | O_CLOEXEC);
    if (to < 0) {
        const int error_number = errno;
        ::close(from);
        return fail(error_number);
    }
    if (policy.opened_as_special) {
        fcntl(to, F_SETFL, fcntl(to, F_GETFL) & ~O_NONBLOCK);
    }
    // The writes, their retries and the reason of a failure as every copy
    // has them.
    DescriptorBuffer sink;
    sink.attach(to);
    std::vector<char> block(std::size_t{1} << 16);
    int error_number = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error_number = got < 0 ? errno : 0;
            break;
        }
        if (sink.sputn(block.data(), got) != got) {
            error_number = sink.error_number();
            break;
        }
    }
    ::close(from);
    const int close_error = sink.close();
    if (error_number == 0) {
        error_number = close_error;
    }
    return error_number == 0 || fail(error_number);
}
#endif

} // namespace testdata::perturb
