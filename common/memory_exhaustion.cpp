// The handlers that turn an abort for lack of memory into status 1.
#include "memory_exhaustion.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace testdata {

namespace {

std::string_view exhausted_tool;
ExitCleanup exit_cleanup = nullptr;
std::terminate_handler earlier_handler = nullptr;
// An allocation has failed in this run: a terminate() with no exception in
// flight then comes from the runtime's failure to allocate the exception.
std::atomic<bool> allocation_failed{false};

void on_allocation_failure()
{
    allocation_failed.store(true, std::memory_order_relaxed);
    throw std::bad_alloc();
}

bool exhausted_now() noexcept
{
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return allocation_failed.load(std::memory_order_relaxed);
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void on_terminate() noexcept
{
    if (exhausted_now()) {
        if (exit_cleanup != nullptr) {
            exit_cleanup();
        }
        // Without the streams, which might want memory.
        std::fwrite(exhausted_tool.data(), 1, exhausted_tool.size(), stderr);
        std::fputs(": memory exhausted\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (earlier_handler != nullptr) {
        earlier_handler();
    }
    std::abort();
}

} // namespace

void end_exhaustion_with_status(std::string_view tool, ExitCleanup cleanup) noexcept
{
    exhausted_tool = tool;
    exit_cleanup = cleanup;
    std::set_new_handler(on_allocation_failure);
    earlier_handler = std::set_terminate(on_terminate);
}

} // namespace testdata
