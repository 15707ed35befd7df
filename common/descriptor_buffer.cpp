// Input and output on file descriptors, retried after interruptions and
// partial writes, with the reason of the first failure kept.
#include "descriptor_buffer.hpp"

#include "error_number.hpp"
#include "file_api.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <optional>
#ifdef __linux__
#include <fcntl.h>
#endif
#ifndef _WIN32
#include <sys/uio.h>
#endif
#ifdef _WIN32
#include "windows_api.hpp"
#endif

namespace testdata {

namespace {

#ifdef _WIN32
int write_some(int descriptor, const char* s, std::size_t n)
{
    // A text-mode descriptor turns each line feed into CR LF.
    const int wrote = _write(descriptor, s, static_cast<unsigned>(n < INT_MAX / 2 ? n : INT_MAX / 2));
    // A pipe whose reader has gone comes back as EINVAL from some runtimes
    // (Wine's): it is a broken pipe, as Linux says where SIGPIPE is ignored.
    if (wrote < 0 && errno == EINVAL) {
        const DWORD why = GetLastError();
        if (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED) {
            errno = EPIPE;
        }
    }
    return wrote;
}
int read_some(int descriptor, char* s, std::size_t n)
{
    return _read(descriptor, s, static_cast<unsigned>(n < INT_MAX / 2 ? n : INT_MAX / 2));
}
#else
long write_some(int descriptor, const char* s, std::size_t n)
{
    return ::write(descriptor, s, n < SSIZE_MAX ? n : SSIZE_MAX);
}
long read_some(int descriptor, char* s, std::size_t n)
{
    return ::read(descriptor, s, n < SSIZE_MAX ? n : SSIZE_MAX);
}
#endif

} // namespace

int close_descriptor(int descriptor) noexcept
{
#ifdef _WIN32
    return _close(descriptor);
#else
    return ::close(descriptor);
#endif
}

void start_write_back([[maybe_unused]] int descriptor, [[maybe_unused]] long long from,
                      [[maybe_unused]] long long bytes) noexcept
{
#ifdef __linux__
    // Only starts the disk writes: it reports nothing that the writes and
    // the close do not.
    sync_file_range(descriptor, from, bytes, SYNC_FILE_RANGE_WRITE);
#endif
}

void drop_cached_pages([[maybe_unused]] int descriptor) noexcept
{
#ifdef POSIX_FADV_DONTNEED
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
#endif
}

int duplicate_descriptor(int descriptor) noexcept
{
#ifdef _WIN32
    return _dup(descriptor);
#else
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
#endif
}

int failure_of(const std::ios& stream) noexcept
{
    const auto* record = dynamic_cast<const FailureRecord*>(stream.rdbuf());
    return record != nullptr ? record->error_number() : 0;
}

int failure_reason(const std::ios& stream) noexcept
{
    const int recorded = failure_of(stream);
    return error_or_eio(recorded);
}

int DescriptorBuffer::close() noexcept
{
    if (descriptor_ < 0) {
        return 0;
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (!owned_) {
        return 0;
    }
    if (close_descriptor(descriptor) == 0) {
        return 0;
    }
    return errno_or_eio();
}

bool DescriptorBuffer::rewind() noexcept
{
#ifdef _WIN32
    if (_lseeki64(descriptor_, 0, SEEK_SET) < 0 || _chsize_s(descriptor_, 0) != 0) {
        return false;
    }
#else
    if (::lseek(descriptor_, 0, SEEK_SET) < 0 || ::ftruncate(descriptor_, 0) != 0) {
        return false;
    }
#endif
    written_ = 0;
    written_back_ = 0;
    forget();
    return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::optional<std::size_t> DescriptorBuffer::bytes_of(long long wrote) noexcept
{
    if (wrote < 0 && errno == EINTR) {
        return 0;
    }
    if (wrote <= 0) {
        record(wrote == 0 ? EIO : errno_or_eio());
        return std::nullopt;
    }
    return static_cast<std::size_t>(wrote);
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        const auto wrote = bytes_of(write_some(descriptor_, s + done, static_cast<std::size_t>(n - done)));
        if (!wrote) {
            break;
        }
        done += static_cast<std::streamsize>(*wrote);
    }
    count_written(done);
    return done;
}

std::streamsize DescriptorBuffer::write_pieces(std::span<const std::string_view> pieces)
{
#ifdef _WIN32
    // A text-mode descriptor has no gathered write.
    std::streamsize done = 0;
    for (const std::string_view piece : pieces) {
        const auto n = static_cast<std::streamsize>(piece.size());
        const std::streamsize wrote = xsputn(piece.data(), n);
        done += wrote;
        if (wrote != n) {
            break;
        }
    }
    return done;
#else
    std::streamsize done = 0;
    std::size_t first = 0;           // the first piece not wholly written
    std::size_t into = 0;            // bytes of it written
    constexpr std::size_t most = 16; // far below any system's IOV_MAX
    for (;;) {
        while (first != pieces.size() && into == pieces[first].size()) {
            into = 0;
            ++first;
        }
        if (first == pieces.size()) {
            break;
        }
        std::array<iovec, most> parts{};
        std::size_t count = 0;
        for (std::size_t k = first; k != pieces.size() && count != most; ++k, ++count) {
            const std::size_t skip = k == first ? into : 0;
            // writev() takes the bytes as its own to read, never to change.
            parts[count].iov_base = const_cast<char*>(pieces[k].data() + skip);
            parts[count].iov_len = pieces[k].size() - skip;
        }
        const auto wrote = bytes_of(::writev(descriptor_, parts.data(), static_cast<int>(count)));
        if (!wrote) {
            break;
        }
        done += static_cast<std::streamsize>(*wrote);
        std::size_t left = *wrote;
        while (left != 0) {
            const std::size_t rest = std::min(left, pieces[first].size() - into);
            into += rest;
            left -= rest;
            if (into == pieces[first].size()) {
                into = 0;
                ++first;
            }
        }
    }
    count_written(done);
    return done;
#endif
}

void write_pieces(std::ostream& out, std::span<const std::string_view> pieces)
{
    auto* const buffer = dynamic_cast<DescriptorBuffer*>(out.rdbuf());
    if (buffer == nullptr) {
        for (const std::string_view piece : pieces) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
        return;
    }
    const std::ostream::sentry ready(out);
    if (!ready) {
        return;
    }
    std::streamsize total = 0;
    for (const std::string_view piece : pieces) {
        total += static_cast<std::streamsize>(piece.size());
    }
    if (buffer->write_pieces(pieces) != total) {
        out.setstate(std::ios::badbit);
    }
}

void DescriptorBuffer::write_back_rest() noexcept
{
    if (writes_back_ && descriptor_ >= 0 && written_ > written_back_) {
        start_write_back(descriptor_, written_back_, written_ - written_back_);
        written_back_ = written_;
    }
}

void DescriptorBuffer::count_written(long long done) noexcept
{
    written_ += done;
#ifdef __linux__
    // A megabyte at a time: writing back a few kilobytes at the rename
    // costs less than the call, and a call for each of many smaller writes
    // cost a sixth of a large copy's time.
    constexpr long long write_back_from = 1LL << 20;
    if (writes_back_ && written_ - written_back_ >= write_back_from) {
        if (queue_ != nullptr) {
            queue_->write_back(descriptor_, written_back_, written_ - written_back_);
        } else {
            start_write_back(descriptor_, written_back_, written_ - written_back_);
        }
        written_back_ = written_;
    }
#endif
}

void DescriptorReadBuffer::close() noexcept
{
    if (descriptor_ >= 0) {
        close_descriptor(descriptor_);
        descriptor_ = -1;
    }
}

DescriptorReadBuffer::int_type DescriptorReadBuffer::underflow()
{
    if (xsgetn(&one_, 1) != 1) {
        return traits_type::eof();
    }
    setg(&one_, &one_, &one_ + 1);
    return traits_type::to_int_type(one_);
}

std::streamsize DescriptorReadBuffer::xsgetn(char* s, std::streamsize n)
{
    std::streamsize done = 0;
    if (n > 0 && gptr() != egptr()) {
        // The byte that underflow() held.
        *s = *gptr();
        gbump(1);
        done = 1;
    }
    while (done < n) {
        const auto got = read_some(descriptor_, s + done, static_cast<std::size_t>(n - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // A stream reads a short count as the end of its input: the
            // caller tells a failure from the end by the record.
            record(errno_or_eio());
            throw std::ios_base::failure("read error");
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

std::ostream& standard_output()
{
    // Descriptor 1 on every system.
    static DescriptorBuffer buffer;
    static std::ostream stream = [] {
        buffer.attach(1, false, false);
        return std::ostream(&buffer);
    }();
    return stream;
}

} // namespace testdata
