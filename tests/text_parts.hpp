// A test's text in memory, read at any place, as a copy in parts reads a
// file; and a copy's output in memory, which a copy in parts may empty.
#ifndef TESTDATA_TESTS_TEXT_PARTS_HPP
#define TESTDATA_TESTS_TEXT_PARTS_HPP

#include "copy/parted_copy.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

class TextParts final : public testdata::perturb::PartSource {
public:
    // Every read that reaches `fail_from` fails, as on a broken disk.
    explicit TextParts(std::string text, std::uint64_t fail_from = ~std::uint64_t{0})
        : text_(std::move(text)), fail_from_(fail_from)
    {
    }

    long long read_at(std::uint64_t offset, char* into, std::size_t n) noexcept override
    {
        if (offset + n > fail_from_ && offset < text_.size()) {
            errno = EIO;
            return -1;
        }
        if (offset >= text_.size()) {
            return 0;
        }
        const std::size_t got = std::min<std::size_t>(n, text_.size() - static_cast<std::size_t>(offset));
        std::memcpy(into, text_.data() + offset, got);
        furthest_.store(std::max<std::uint64_t>(furthest_.load(), offset + got));
        return static_cast<long long>(got);
    }

    [[nodiscard]] std::uint64_t size() const noexcept override { return text_.size(); }

    // The end of the furthest read (reads of a copy's helpers may race
    // here; the figure is then a little short, never long).
    [[nodiscard]] std::uint64_t furthest() const noexcept { return furthest_.load(); }

private:
    std::string text_;
    std::uint64_t fail_from_;
    std::atomic<std::uint64_t> furthest_{0};
};

class StringRewind final : public testdata::perturb::OutputRewind {
public:
    explicit StringRewind(std::ostringstream& out) noexcept : out_(out) {}

    bool rewind() noexcept override
    {
        out_.str("");
        out_.clear();
        ++rewinds_;
        return true;
    }

    // How often the copy was left to reading in order.
    [[nodiscard]] int rewinds() const noexcept { return rewinds_; }

private:
    std::ostringstream& out_;
    int rewinds_ = 0;
};

#endif
