// Safe replacement of a copy: the new text is written to a temporary file
// and put in place only once it is complete, with the target treated as
// opening it for writing would treat it.
#ifndef TESTDATA_STAGED_FILE_HPP
#define TESTDATA_STAGED_FILE_HPP

#include "descriptor_buffer.hpp"

#include <filesystem>
#include <ostream>
#include <system_error>
#include <utility>

namespace testdata::perturb {

// Work on a copy's files that another thread may do, so that the thread
// that writes the copy does not wait for it.
class FileWork : public WriteBackStarter {
public:
    // drop_cached_pages(descriptor), now or on another thread; the caller
    // may close the descriptor once this returns.
    virtual void drop_pages(int descriptor) noexcept = 0;

protected:
    FileWork() = default;
    FileWork(const FileWork&) = default;
    FileWork& operator=(const FileWork&) = default;
    ~FileWork() = default;
};

// Gives back the cached pages of the file open on `descriptor`, which a
// copy is about to replace: letting go of a large file's pages takes a
// millisecond for every 4 MB or so, which whoever lets go of the file last
// would wait for. Nothing where the system has no such call.
void drop_cached_pages(int descriptor) noexcept;

// The target changes only in commit(): a failed or interrupted copy never
// leaves a truncated file in place of a good one, and an interrupted run
// leaves no temporary file.
//
// A new file, or a regular file whose owner, group and mode the temporary
// file can take, is replaced by renaming the temporary file over it. A
// regular file that a new file cannot be given to (another user's, and the
// run is not root's) is rewritten in place from the temporary file, as an
// editor does; a device, a FIFO or a socket is opened and written as the
// shell's > would, so that it stays what it is.
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target) : target_(std::move(target)) {}
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Removes the temporary file unless it was committed.
    ~StagedFile();

    // Refuses, as opening the target for writing would, a target that is a
    // folder or that the user may not write; then creates the temporary
    // file beside the file that the target names, through symbolic links
    // (beside the target itself for a device, a FIFO or a socket). False
    // with errno set.
    bool create();

    std::ostream& stream() { return stream_; }

    // Empties the temporary file, so that the copy is written again from
    // its start; false with errno set where it cannot.
    bool rewind() noexcept
    {
        stream_.clear();
        return buffer_.rewind();
    }

    // Closes the file and puts it in place; false with the reason
    // (file_errors.hpp words it). A FIFO that no process reads fails at
    // once, with ENXIO, rather than wait for a reader.
    bool commit(std::error_code& why);

    void discard();

    // The temporary file's writeback calls, and the replaced file's pages
    // (hold_replaced()), go to `work` from here on.
    void share_work(FileWork* work) noexcept
    {
        work_ = work;
        buffer_.write_back_through(work);
    }

    // Where the copy replaces a file: keeps that file open until
    // take_replaced(), so that giving back its blocks and its cached pages,
    // which takes longer than writing a small copy, falls to whoever then
    // closes it rather than to the commit; its pages go at once to the
    // shared work (share_work()), where the file can be read. Nothing where
    // the system cannot.
    void hold_replaced() noexcept;

    // The descriptor that hold_replaced() keeps (the caller's to close),
    // or -1.
    int take_replaced() noexcept;

private:
    enum class Kind {
        created,   // no file yet: renamed into place
        replaced,  // a regular file: renamed over
        rewritten, // a regular file whose owner a new file cannot take: written in place
        special,   // a device, FIFO or socket: opened and written
    };

    bool check_target();
    bool create_temporary();
    bool take_owner_and_mode(int descriptor);
#ifndef _WIN32
    bool write_through(std::error_code& why);
#endif

    std::filesystem::path target_;    // as named by the caller
    std::filesystem::path real_;      // the file it names, links followed
    std::filesystem::path temporary_; // the temporary file, once staged
    Kind kind_ = Kind::created;
    int slot_ = -1;     // the temporary file's, once staged
    int replaced_ = -1; // the replaced file, while held
    FileWork* work_ = nullptr;
    std::filesystem::perms mode_ = std::filesystem::perms::none; // real_'s, when it exists
    long long owner_ = -1;                                       // real_'s user and group, where the system has them
    long long group_ = -1;
    testdata::DescriptorBuffer buffer_;
    std::ostream stream_{&buffer_};
};

} // namespace testdata::perturb

#endif
