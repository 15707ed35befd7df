// The window's buffers: held, sized, given back and freed.
#include "part_window.hpp"

#include <new>

namespace testdata::perturb {

PartWindow* PartWindow::the_window() noexcept
{
    try {
        // If the allocation throws, the static stays uninitialised, so the next call tries again.
        static auto* const window = new PartWindow; // never destroyed
        return window;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PartWindow* PartWindow::take(std::size_t texts, std::size_t values, std::size_t copies) noexcept
{
    PartWindow* const window = the_window();
    // The exchange returns the old flag: true means another copy holds the window, and its flag
    // stays set. Acquire pairs with the release in give_back(), so the last holder's pointers and
    // sizes are visible here.
    if (window == nullptr || window->held_.exchange(true, std::memory_order_acquire)) {
        return nullptr;
    }
    try {
        window->ensure(texts, values, copies);
    } catch (const std::bad_alloc&) {
        // The copy is then read in order.
        window->free();
        // Only after free(), since another thread may take the window from here on.
        window->give_back();
        return nullptr;
    }
    return window;
}

void PartWindow::free_unless_held() noexcept
{
    PartWindow* const window = the_window();
    if (window == nullptr || window->held_.exchange(true, std::memory_order_acquire)) {
        return;
    }
    window->free();
    window->give_back();
}

void PartWindow::ensure(std::size_t texts, std::size_t values, std::size_t copies)
{
    if (texts > texts_size_) {
        texts_size_ = 0;
        texts_ = std::make_unique_for_overwrite<char[]>(texts);
        texts_size_ = texts;
    }
    if (values > values_size_) {
        // Zero until both arrays exist: if results_ fails after values_ grew from 100 to 200, a
        // size of 200 would overstate results_.
        values_size_ = 0;
        values_ = std::make_unique_for_overwrite<std::int32_t[]>(values);
        results_ = std::make_unique_for_overwrite<std::uint16_t[]>(values);
        values_size_ = values;
    }
    if (copies > copies_size_) {
        copies_size_ = 0;
        copies_ = std::make_unique_for_overwrite<char[]>(copies);
        copies_size_ = copies;
    }
}

void PartWindow::free() noexcept
{
    texts_.reset();
    values_.reset();
    results_.reset();
    copies_.reset();
    // Sizes left standing would make the next ensure() skip allocating and lend null buffers.
    texts_size_ = 0;
    values_size_ = 0;
    copies_size_ = 0;
}

} // namespace testdata::perturb
