// Output collected in one large block and handed to a stream in few writes,
// with the first failure latched together with its reason.
#ifndef TESTDATA_BLOCK_WRITER_HPP
#define TESTDATA_BLOCK_WRITER_HPP

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace testdata {

class BlockWriter {
public:
    // The largest reservation a caller may make; smaller blocks are rounded
    // up to it.
    static constexpr std::size_t max_reservation = 16;

    // The block is left uninitialised: a short output then touches only the
    // pages it needs.
    BlockWriter(std::ostream& out, std::size_t size);

    // Room for at least `bytes` (up to max_reservation) at the returned
    // cursor, writing out the block first if it is too full; nullptr once a
    // write has failed. Hot loops keep the cursor in a local variable and
    // hand it back with commit(): stores through a char pointer would
    // otherwise force the writer's fields to be reloaded after every byte.
    char* reserve(std::size_t bytes)
    {
        if (size_ - used_ < bytes) {
            flush();
        }
        return failed_ ? nullptr : buffer_.get() + used_;
    }

    // The end of the block, for a hot loop's own room check.
    [[nodiscard]] const char* limit() const noexcept { return buffer_.get() + size_; }

    // Takes the bytes up to `end`, which lies between the cursor that
    // reserve() returned and limit().
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void put(char c);
    void put(std::string_view text);
    void put(std::int64_t value); // in plain signed decimal

    // Writes out what is held; false once a write has failed, after which
    // nothing more is written.
    bool flush();

    // flush(), then the stream's own flush down to its destination.
    bool finish();

    [[nodiscard]] bool failed() const noexcept { return failed_; }

    // errno of the first failed write, as the stream's buffer recorded it
    // (descriptor_buffer.hpp); EIO where it recorded none.
    [[nodiscard]] int error_number() const noexcept { return error_number_; }

#ifndef NDEBUG
    // A debug build ends the process when a write ran past the block: the
    // hot loops' room checks are their own.
    ~BlockWriter()
    {
        check_guard();
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
#endif

private:
    void note_failure();
    // Bytes past the block that a debug build keeps as a guard.
#ifdef NDEBUG
    static constexpr std::size_t guard_size = 0;
#else
    static constexpr std::size_t guard_size = 16;
    static constexpr char guard_byte = '\x5A';
    void check_guard() const noexcept;
#endif

    std::ostream& out_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_number_ = 0;
};

} // namespace testdata

#endif
