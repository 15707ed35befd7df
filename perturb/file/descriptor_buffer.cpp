// Output to a file descriptor, retried after interruptions and partial
// writes.
#include "descriptor_buffer.hpp"

#include "file_api.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#ifdef __linux__
#include <fcntl.h>
#endif

namespace testdata::perturb {

namespace {

#ifdef _WIN32
int write_some(int descriptor, const char* s, std::size_t n)
{
    // A text-mode descriptor turns each line feed into CR LF.
    return _write(descriptor, s, static_cast<unsigned>(n < INT_MAX / 2 ? n : INT_MAX / 2));
}
int close_descriptor(int descriptor)
{
    return _close(descriptor);
}
#else
long write_some(int descriptor, const char* s, std::size_t n)
{
    return ::write(descriptor, s, n < SSIZE_MAX ? n : SSIZE_MAX);
}
int close_descriptor(int descriptor)
{
    return ::close(descriptor);
}
#endif

} // namespace

int DescriptorBuffer::close() noexcept
{
    if (descriptor_ < 0) {
        return 0;
    }
    errno = 0;
    const int status = close_descriptor(descriptor_);
    descriptor_ = -1;
    return status == 0 ? 0 : (errno != 0 ? errno : EIO);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        const auto wrote = write_some(descriptor_, s + done, static_cast<std::size_t>(n - done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            break;
        }
        done += wrote;
    }
#ifdef __linux__
    // Only starts the disk writes: it reports nothing that the writes and
    // the close do not. Writing back a few kilobytes at the rename costs
    // less than the call.
    constexpr std::streamsize write_back_from = std::streamsize{1} << 16;
    if (writes_back_ && done >= write_back_from) {
        sync_file_range(descriptor_, written_, done, SYNC_FILE_RANGE_WRITE);
    }
#endif
    written_ += done;
    return done;
}

} // namespace testdata::perturb
