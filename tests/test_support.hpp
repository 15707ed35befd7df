// Helpers the tests share: the environment, the clock in Unix seconds, the
// check that a result is that of a clock seed, and stream buffers that
// fail as a full or a broken disk does.
#ifndef TESTDATA_TESTS_TEST_SUPPORT_HPP
#define TESTDATA_TESTS_TEST_SUPPORT_HPP

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// The sanitizers reserve far more address space than a limit on it leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTDATA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESTDATA_SANITIZED 1
#endif
#endif

namespace test_support {

// A variable of the test's environment. The emulated-processor runs
// (tests/emulated_processors.sh) say through these what to expect; the
// tools themselves read none.
inline std::optional<std::string> environment(const char* name)
{
    // MSVC's CRT marks getenv unsafe for its pointer into the environment,
    // which is copied here at once.
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4996)
#endif
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#endif
    const char* value = std::getenv(name);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
#ifdef _MSC_VER
#pragma warning(pop)
#endif
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Whole seconds since 1970, as the tools read the clock for their seed.
inline std::int64_t unix_seconds()
{
    using namespace std::chrono;
    return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

// Accepts `room` bytes, then fails every write, as a full disk does.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(std::size_t room = 0) : room_(room) {}
    std::size_t written = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* /*s*/, std::streamsize n) override
    {
        const auto take = std::min<std::size_t>(room_ - written, static_cast<std::size_t>(n));
        written += take;
        return static_cast<std::streamsize>(take);
    }

private:
    std::size_t room_;
};

// Delivers `good` bytes of input, then fails as a broken disk does.
class BrokenBuffer : public std::streambuf {
public:
    explicit BrokenBuffer(std::string good) : good_(std::move(good)) {}

protected:
    int_type underflow() override
    {
        if (!served_) {
            served_ = true;
            setg(good_.data(), good_.data(), good_.data() + good_.size());
            return traits_type::to_int_type(good_[0]);
        }
        throw std::runtime_error("read failed");
    }

private:
    std::string good_;
    bool served_ = false;
};

// Whether `matches(seed)` holds for the seed of some second from `before`
// to `after`, the clock readings around a run seeded from the clock.
template <class Matches> bool some_clock_seed(std::int64_t before, std::int64_t after, Matches matches)
{
    for (auto s = before; s <= after; ++s) {
        if (matches(static_cast<std::uint32_t>(static_cast<std::uint64_t>(s)))) {
            return true;
        }
    }
    return false;
}

// What a run under a limit on its memory may end in: it could not start
// (one of the loader's messages, status 127, or the loader's crash with
// nothing printed), "tool: memory exhausted" and status 1, or a finished
// run. Which of the loader's steps runs out first moves with the size of
// the program.
enum class LimitedRun { not_started, exhausted, finished, other };

inline LimitedRun limited_run(int status, const std::string& out, const std::string& err, const std::string& tool)
{
    const bool loader_message = err.find("error while loading shared libraries") != std::string::npos ||
                                err.find("cannot allocate TLS data structures for initial thread") != std::string::npos;
    if ((status == 127 && out.empty() && loader_message) || (status == 128 + 11 && out.empty() && err.empty())) {
        return LimitedRun::not_started;
    }
    if (status == 1 && err == tool + ": memory exhausted\n") {
        return LimitedRun::exhausted;
    }
    return status == 0 && err.empty() ? LimitedRun::finished : LimitedRun::other;
}

// The limits, in KiB for ulimit -v, from too little to start a tool to
// enough for a small run.
inline std::vector<int> memory_limits()
{
    std::vector<int> limits;
    for (int kib = 2000; kib <= 12000; kib += 500) {
        limits.push_back(kib);
    }
    limits.push_back(200000);
    return limits;
}

} // namespace test_support

#endif
