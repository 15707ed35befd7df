// Output collected in one large block and handed to a stream in few writes,
// with the first failure latched together with its reason.
#ifndef TESTDATA_BLOCK_WRITER_HPP
#define TESTDATA_BLOCK_WRITER_HPP

#include "write_result.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>

namespace testdata {

// How a block writer hands its bytes on: each block as it fills, or only in
// whole blocks, so that what has reached the stream at any moment is a
// multiple of the block size and depends on the bytes alone, not on how the
// caller filled the block (finish() hands on the rest).
enum class Blocks { as_filled, whole };

class BlockWriter {
public:
    // The largest reservation a caller may make; smaller blocks are rounded
    // up to it.
    static constexpr std::size_t max_reservation = 16;

    // The block is left uninitialised: a short output then touches only the
    // pages it needs. With Blocks::whole, limit() lies a little past the
    // block: a hot loop whose room check finds no room for max_reservation
    // has filled at least a whole block.
    BlockWriter(std::ostream& out, std::size_t size, Blocks blocks = Blocks::as_filled);

    // Room for at least `bytes` (up to max_reservation) at the returned
    // cursor, writing out the block first if it is too full; nullptr once a
    // write has failed. Hot loops keep the cursor in a local variable and
    // hand it back with commit(): stores through a char pointer would
    // otherwise force the writer's fields to be reloaded after every byte.
    char* reserve(std::size_t bytes)
    {
        if (capacity_ - used_ < bytes) {
            flush();
        }
        return result_.failed ? nullptr : buffer_.get() + used_;
    }

    // The end of the block, for a hot loop's own room check.
    [[nodiscard]] const char* limit() const noexcept { return buffer_.get() + capacity_; }

    // Takes the bytes up to `end`, which lies between the cursor that
    // reserve() returned and limit().
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void put(char c);
    void put(std::string_view text);
    void put(std::int64_t value); // in plain signed decimal

    // Writes out what is held (with Blocks::whole, its whole blocks);
    // false once a write has failed, after which nothing more is written.
    bool flush();

    // Writes out all that is held, then flushes the stream down to its
    // destination.
    bool finish();

    [[nodiscard]] bool failed() const noexcept { return result_.failed; }

    // The first failed write, with its errno as the stream's buffer
    // recorded it (descriptor_buffer.hpp).
    [[nodiscard]] const WriteResult& result() const noexcept { return result_; }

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
    // Room past a whole-blocks writer's block: a hot loop's reservation and
    // one value's text.
    static constexpr std::size_t whole_tail = 4 * max_reservation;

    void write_out(std::size_t bytes);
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
    Blocks blocks_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    WriteResult result_;
};

} // namespace testdata

#endif
