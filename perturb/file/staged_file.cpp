// A copy staged in its temporary file and put in place at its commit: by a
// rename, or by writing the target through from the temporary file.
#include "staged_file.hpp"

#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "file_api.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

namespace testdata::perturb {

namespace fs = std::filesystem;

bool StagedFile::create()
{
    if (!classify_target(named_, target_, staged_)) {
        return false;
    }
    buffer_.attach(staged_.descriptor, target_.policy().writes_back);
    staged_.descriptor = -1; // the buffer's, which closes it
    return true;
}

#ifndef _WIN32
bool StagedFile::write_through(std::error_code& why)
{
    const auto fail = [&why](int error_number) {
        why = std::error_code(error_or_eio(error_number), std::generic_category());
        return false;
    };
    const TargetPolicy& policy = target_.policy();
    const int from = ::open(staged_.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return fail(errno);
    }
    const HeldSignals held(policy.holds_signals);
    // No reader on a FIFO refuses the open, rather than wait for one.
    const int flags = policy.opened_as_special ? O_WRONLY | O_NONBLOCK : O_WRONLY | O_TRUNC;
    const int to = ::open(target_.real.c_str(), flags | O_CLOEXEC);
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

bool StagedFile::commit(std::error_code& why)
{
    stream_.flush();
    const int close_error = buffer_.close();
    if (close_error != 0 || !stream_) {
        why = std::error_code(close_error != 0 ? close_error : failure_of(stream_), std::generic_category());
        return false;
    }
#ifndef _WIN32
    if (!target_.policy().renamed) {
        if (!write_through(why)) {
            return false;
        }
        discard();
        return true;
    }
#endif
    rename_temporary_file(staged_.slot, target_.real, why);
    if (why) {
        return false;
    }
    staged_.slot = -1;
    return true;
}

StagedFile::~StagedFile()
{
    discard();
#ifdef O_PATH
    if (replaced_ >= 0) {
        ::close(replaced_);
    }
#endif
}

void StagedFile::hold_replaced() noexcept
{
#ifdef O_PATH
    if (!target_.policy().holds_replaced || replaced_ >= 0) {
        return;
    }
    replaced_ = ::open(target_.real.c_str(), O_PATH | O_CLOEXEC);
    struct stat held {};
    if (work_ == nullptr || replaced_ < 0 || fstat(replaced_, &held) != 0 || !S_ISREG(held.st_mode)) {
        return;
    }
    // Its pages can only be given back through a descriptor that reads
    // it, opened on the very file held, which the name may no longer be.
    std::array<char, 32> self{"/proc/self/fd/"};
    constexpr std::size_t prefix = sizeof "/proc/self/fd/" - 1;
    std::to_chars(self.data() + prefix, self.data() + self.size() - 1, replaced_);
    const int readable = ::open(self.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (readable >= 0) {
        work_->drop_pages(readable);
        ::close(readable);
    }
#endif
}

int StagedFile::take_replaced() noexcept
{
    const int replaced = replaced_;
    replaced_ = -1;
    return replaced;
}

void StagedFile::discard()
{
    buffer_.close();
    if (staged_.slot >= 0) {
        remove_temporary_file(staged_.slot);
        staged_.slot = -1;
    }
}

} // namespace testdata::perturb
