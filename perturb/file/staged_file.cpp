// A copy staged in its temporary file and put in place at its commit: by a
// rename, or by writing the target through from the temporary file.
#include "staged_file.hpp"

#include "descriptor_buffer.hpp"
#include "file_api.hpp"
#include "written_through.hpp"

#include <array>
#include <charconv>
#include <system_error>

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
        if (!write_through(staged_.path, target_, why)) {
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
    // A small file's pages go with it at no cost worth a task.
    constexpr off_t pages_worth_dropping = off_t{1} << 20;
    if (work_ == nullptr || replaced_ < 0 || fstat(replaced_, &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_size < pages_worth_dropping) {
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
