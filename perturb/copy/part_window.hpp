// The window of a copy in parts: room lent to each part from buffers kept
// for the life of the process, which one copy at a time holds.
#ifndef TESTDATA_PART_WINDOW_HPP
#define TESTDATA_PART_WINDOW_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace testdata::perturb {

// Room for a part's text, values, draws or copy, placed in its share of the
// window and left uninitialised: the share, made at once, holds every part
// that passes through it; only a token longer than the share's slack needs
// more, which the room then owns.
template <class T> class PartRoom {
public:
    void place(T* at, std::size_t capacity) noexcept
    {
        data_ = at;
        capacity_ = capacity;
        size_ = 0;
        own_.reset();
    }

    // Room for `n`, keeping what is held where it grows.
    T* reserve(std::size_t n)
    {
        if (n > capacity_) {
            const std::size_t capacity = std::max(n, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<T[]>(capacity);
            std::copy_n(data_, size_, grown.get());
            own_ = std::move(grown);
            data_ = own_.get();
            capacity_ = capacity;
        }
        return data_;
    }
    [[nodiscard]] T* data() const noexcept { return data_; }
    T& operator[](std::size_t i) const noexcept { return data_[i]; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    void resize(std::size_t n)
    {
        reserve(n);
        size_ = n;
    }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::unique_ptr<T[]> own_;
};

// The window's buffers, kept for the life of the process and held by one
// copy at a time: giving back megabytes that many threads touched flushes
// the address cache of every processor they ran on, which cost more than
// half of what the parts gained. Holding it is one flag, which also keeps
// the buffers' sizing and freeing to whoever holds it.
class PartWindow {
public:
    // The buffers, of at least these sizes (in elements), held until
    // give_back(); nullptr while another copy holds them, or where there
    // is no memory for them.
    static PartWindow* take(std::size_t texts, std::size_t values, std::size_t copies) noexcept;
    void give_back() noexcept { held_.store(false, std::memory_order_release); }

    // Frees the buffers, unless a copy holds them.
    static void free_unless_held() noexcept;

    [[nodiscard]] char* texts() const noexcept { return texts_.get(); }
    [[nodiscard]] std::int32_t* values() const noexcept { return values_.get(); }
    [[nodiscard]] std::uint16_t* results() const noexcept { return results_.get(); }
    [[nodiscard]] char* copies() const noexcept { return copies_.get(); }

private:
    static PartWindow* the_window() noexcept;
    void ensure(std::size_t texts, std::size_t values, std::size_t copies);
    void free() noexcept;

    std::atomic<bool> held_{false};
    std::unique_ptr<char[]> texts_;
    std::unique_ptr<std::int32_t[]> values_;
    std::unique_ptr<std::uint16_t[]> results_;
    std::unique_ptr<char[]> copies_;
    std::size_t texts_size_ = 0;
    std::size_t values_size_ = 0;
    std::size_t copies_size_ = 0;
};

} // namespace testdata::perturb

#endif
