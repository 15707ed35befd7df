// Safe replacement of a copy: the new text is written to a temporary file
// and put in place only once it is complete, with the target treated as
// opening it for writing would treat it.
#ifndef TESTDATA_STAGED_FILE_HPP
#define TESTDATA_STAGED_FILE_HPP

#include "copy_target.hpp"
#include "descriptor_buffer.hpp"
#include "temporary_file.hpp"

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
    explicit StagedFile(std::filesystem::path target) : named_(std::move(target)) {}
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Removes the temporary file unless it was committed.
    ~StagedFile();

    // Classifies the target and creates its temporary file
    // (classify_target()); false with errno set.
    bool create();

    std::ostream& stream() { return stream_; }

    // Empties the temporary file, so that the copy is written again from
    // its start; false with errno set where it cannot.
    bool rewind() noexcept
    {
        stream_.clear();
        return buffer_.rewind();
    }

    // The copy is complete: its last disk writes start here, on the
    // thread that wrote it, rather than inside commit()'s rename, which
    // ext4 has write a file out before it replaces another. The commits
    // of a series come one after another, on one thread.
    void written() noexcept
    {
        stream_.flush();
        buffer_.write_back_rest();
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
    // closes it rather than to the commit; the pages of a file of a
    // megabyte or more go at once to the shared work (share_work()), where
    // the file can be read. Nothing where the system cannot.
    void hold_replaced() noexcept;

    // The descriptor that hold_replaced() keeps (the caller's to close),
    // or -1.
    int take_replaced() noexcept;

private:
    std::filesystem::path named_; // as named by the caller
    CopyTarget target_;           // once created
    TemporaryFile staged_;        // once created, until committed or discarded
    int replaced_ = -1;           // the replaced file, while held
    FileWork* work_ = nullptr;
    testdata::DescriptorBuffer buffer_;
    std::ostream stream_{&buffer_};
};

} // namespace testdata::perturb

#endif
