// Unbuffered stream buffers over file descriptors of the C runtime, for
// input and output that the caller already gathers in large blocks; each
// keeps the errno of its first failure, which a stream's failure does not.
#ifndef TESTDATA_DESCRIPTOR_BUFFER_HPP
#define TESTDATA_DESCRIPTOR_BUFFER_HPP

#include <cstddef>
#include <ios>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string_view>

namespace testdata {

// Why a stream buffer's read or write failed: the errno of the first
// failure, 0 until one. Stream buffers that know it derive from this.
class FailureRecord {
public:
    [[nodiscard]] int error_number() const noexcept { return error_number_; }

protected:
    FailureRecord() = default;
    ~FailureRecord() = default;
    FailureRecord(const FailureRecord&) = default;
    FailureRecord& operator=(const FailureRecord&) = default;
    void record(int error_number) noexcept
    {
        if (error_number_ == 0) {
            error_number_ = error_number;
        }
    }
    void forget() noexcept { error_number_ = 0; }

private:
    int error_number_ = 0;
};

// The errno of the first failure of `stream`'s buffer, where it keeps one;
// 0 otherwise, which reads as EIO (error_text).
int failure_of(const std::ios& stream) noexcept;

// failure_of(stream), with EIO where the buffer kept no reason: the errno
// that a failed write is reported with.
int failure_reason(const std::ios& stream) noexcept;

// Starts the disk writes of `bytes` from `from` of the file open on
// `descriptor` and returns; nothing where the system has no such call.
void start_write_back(int descriptor, long long from, long long bytes) noexcept;

// Gives back the cached pages of the file open on `descriptor`, which a
// copy is about to replace: letting go of a large file's pages takes a
// millisecond for every 4 MB or so, which whoever lets go of the file last
// would wait for. Nothing where the system has no such call.
void drop_cached_pages(int descriptor) noexcept;

// A duplicate of `descriptor`, not inherited by programs started later; -1
// with errno where there is none.
int duplicate_descriptor(int descriptor) noexcept;

// Where a buffer's writeback calls go instead of being made by the thread
// that writes: starting the disk writes of a large file holds that thread
// up about a quarter as long again as the writes themselves.
class WriteBackStarter {
public:
    // start_write_back(descriptor, from, bytes), now or on another thread;
    // the caller may close the descriptor once this returns.
    virtual void write_back(int descriptor, long long from, long long bytes) noexcept = 0;

protected:
    WriteBackStarter() = default;
    WriteBackStarter(const WriteBackStarter&) = default;
    WriteBackStarter& operator=(const WriteBackStarter&) = default;
    ~WriteBackStarter() = default;
};

// Writes go straight to the descriptor (in text mode on Windows, so that
// line feeds become CR LF).
class DescriptorBuffer : public std::streambuf, public FailureRecord {
public:
    DescriptorBuffer() = default;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    ~DescriptorBuffer() override { close(); }

    // `writes_back`: the file will be renamed over another, and Linux's
    // ext4 then writes it out to the disk before the rename returns, which
    // takes about as long as writing it; its blocks are sent on their way
    // as they are written instead, beside the work that makes the next.
    // `owned`: closed by close(); standard output is not.
    void attach(int descriptor, bool writes_back = false, bool owned = true) noexcept
    {
        descriptor_ = descriptor;
        writes_back_ = writes_back;
        owned_ = owned;
        written_ = 0;
        written_back_ = 0;
        forget();
    }

    // Writeback calls go to `queue` from here on; nullptr: made here.
    void write_back_through(WriteBackStarter* queue) noexcept { queue_ = queue; }

    // Starts the disk writes of what is written and not yet on its way,
    // here: once the file is complete, on the thread that wrote it, so
    // that the rename that puts it in place need not.
    void write_back_rest() noexcept;

    // 0, or the errno of a failed close.
    int close() noexcept;

    // Empties the file, to be written again from its start: false with
    // errno set where it cannot.
    bool rewind() noexcept;

    // Writes `pieces` one after another, in one system call where the
    // system has one for several: how many bytes, fewer only where the
    // write failed.
    std::streamsize write_pieces(std::span<const std::string_view> pieces);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    // What one write call's result `wrote` adds: its bytes, 0 where it was
    // interrupted and is made again, nothing where it failed (kept).
    std::optional<std::size_t> bytes_of(long long wrote) noexcept;
    // Counts `done` bytes more written, and starts their disk writes once
    // they are enough.
    void count_written(long long done) noexcept;

    int descriptor_ = -1;
    bool writes_back_ = false;
    WriteBackStarter* queue_ = nullptr;
    bool owned_ = true;
    long long written_ = 0;      // bytes written so far
    long long written_back_ = 0; // of which sent on to the disk
};

// Reads go straight to the descriptor (in text mode on Windows, as a text
// stream reads: CR LF comes in as a line feed); owned, and closed with the
// buffer.
class DescriptorReadBuffer : public std::streambuf, public FailureRecord {
public:
    explicit DescriptorReadBuffer(int descriptor) noexcept : descriptor_(descriptor) {}
    DescriptorReadBuffer(const DescriptorReadBuffer&) = delete;
    DescriptorReadBuffer& operator=(const DescriptorReadBuffer&) = delete;
    ~DescriptorReadBuffer() override { close(); }

    void close() noexcept;

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
    int descriptor_;
    char one_ = 0; // underflow's byte
};

// `pieces` written to `out` one after another, as out.write() writes each:
// in one system call where its buffer is a DescriptorBuffer, for a large
// file's writes each cost a call and an update of the file's times besides
// the copying.
void write_pieces(std::ostream& out, std::span<const std::string_view> pieces);

// Closes a descriptor of the C runtime: 0, or -1 with errno set.
int close_descriptor(int descriptor) noexcept;

// Standard output, written through a DescriptorBuffer: its failures keep
// their reason.
std::ostream& standard_output();

} // namespace testdata

#endif
