// Block-buffered output with a latched failure.
#include "block_writer.hpp"

#include "descriptor_buffer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace testdata {

// A size under max_reservation is raised to it, so an emptied block can meet any permitted
// reservation. capacity_ is computed from size_ and buffer_ from capacity_, which relies on the
// fields being declared in that order.
BlockWriter::BlockWriter(std::ostream& out, std::size_t size, Blocks blocks)
    : out_(out), size_(std::max(size, max_reservation)), blocks_(blocks),
      capacity_(blocks == Blocks::whole ? size_ + whole_tail : size_),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + guard_size))
{
#ifndef NDEBUG
    std::fill_n(buffer_.get() + capacity_, guard_size, guard_byte);
#endif
}

#ifndef NDEBUG
void BlockWriter::check_guard() const noexcept
{
    if (static_cast<std::size_t>(
            std::count(buffer_.get() + capacity_, buffer_.get() + capacity_ + guard_size, guard_byte)) != guard_size) {
        std::fputs("BlockWriter: a write ran past the end of the block\n", stderr);
        std::abort();
    }
}
#endif

void BlockWriter::put(char c)
{
    if (char* cursor = reserve(1)) {
        *cursor = c;
        commit(cursor + 1);
    }
}

void BlockWriter::put(std::string_view text)
{
    // Text longer than the room left is split: with 10 bytes free, 25 bytes go in as 10 first,
    // then the rest after reserve() has written out the block. Each pass takes at least one byte,
    // so the loop ends.
    while (!text.empty()) {
        char* cursor = reserve(1);
        if (cursor == nullptr) {
            return;
        }
        const std::size_t take = std::min(text.size(), static_cast<std::size_t>(limit() - cursor));
        std::copy_n(text.data(), take, cursor);
        commit(cursor + take);
        text.remove_prefix(take);
    }
}

void BlockWriter::put(std::int64_t value)
{
    // 20 bytes hold any 64-bit value with its sign; two reservations keep
    // the block's smallest size at max_reservation.
    char text[20];
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void BlockWriter::write_out(std::size_t bytes)
{
#ifndef NDEBUG
    check_guard();
#endif
    // After a failure the bytes are dropped, yet used_ still shrinks below as if they had been
    // written.
    if (bytes != 0 && !result_.failed) {
        out_.write(buffer_.get(), static_cast<std::streamsize>(bytes));
        note_failure();
    }
    // What is kept moves to the block's start: less than a block's tail.
    std::copy(buffer_.get() + bytes, buffer_.get() + used_, buffer_.get());
    used_ -= bytes;
}

bool BlockWriter::flush()
{
    // With size_ 1024 and used_ 1030, a whole-blocks writer hands on 1024 bytes and keeps 6.
    write_out(blocks_ == Blocks::whole ? used_ - used_ % size_ : used_);
    return !result_.failed;
}

bool BlockWriter::finish()
{
    write_out(used_);
    if (!result_.failed) {
        // Bytes the stream accepted may still fail on the way down, hence a second check after the
        // flush.
        out_.flush();
        note_failure();
    }
    return !result_.failed;
}

void BlockWriter::note_failure()
{
    if (!result_.failed) {
        result_ = WriteResult::of(out_);
    }
}

} // namespace testdata
