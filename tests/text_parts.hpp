// A test's text in memory, read at any place, as a copy in parts reads a
// file.
#ifndef TESTDATA_TESTS_TEXT_PARTS_HPP
#define TESTDATA_TESTS_TEXT_PARTS_HPP

#include "copy/parted_copy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

class TextParts final : public testdata::perturb::PartSource {
public:
    explicit TextParts(std::string text) : text_(std::move(text)) {}

    long long read_at(std::uint64_t offset, char* into, std::size_t n) noexcept override
    {
        if (offset >= text_.size()) {
            return 0;
        }
        const std::size_t got = std::min<std::size_t>(n, text_.size() - static_cast<std::size_t>(offset));
        std::memcpy(into, text_.data() + offset, got);
        return static_cast<long long>(got);
    }

    [[nodiscard]] std::uint64_t size() const noexcept override { return text_.size(); }

private:
    std::string text_;
};

#endif
