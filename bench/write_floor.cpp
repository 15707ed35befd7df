// The floor under perturb's time: for each test input of the current
// folder, as many bytes as it holds written from memory to a temporary
// file in _private and renamed over its copy, the way perturb writes a
// copy, with nothing read, parsed or drawn. Linux only, as the scripts.
//
// Usage: write_floor [threads]   (default 1; 0 for every usable processor)
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t block = std::size_t{1} << 20;

std::string test_name(long n)
{
    return (n < 10 ? "input.0" : "input.") + std::to_string(n) + ".txt";
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "write_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// One copy: its bytes in blocks, the disk writes started a block at a
// time as perturb starts them (else ext4 writes the file out inside the
// rename over the old copy), then the rename.
void write_copy(const std::string& name, long long size, const char* bytes)
{
    const std::string target = "_private/" + name;
    const std::string temporary = "_private/." + name + ".floor.tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        fail(temporary);
    }
    for (long long done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min<long long>(size - done, block));
        const ssize_t wrote = write(out, bytes, n);
        if (wrote <= 0) {
            fail(temporary);
        }
        sync_file_range(out, done, wrote, SYNC_FILE_RANGE_WRITE);
        done += wrote;
    }
    if (close(out) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        fail(target);
    }
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    if (threads == 0) {
        cpu_set_t set;
        threads = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
    }
    std::vector<long long> sizes;
    for (long n = 1;; ++n) {
        struct stat input {};
        if (stat(test_name(n).c_str(), &input) != 0) {
            break;
        }
        sizes.push_back(input.st_size);
    }
    // Digits and blanks, as a copy holds; written once, before any copy.
    const auto bytes = std::make_unique<char[]>(block);
    for (std::size_t i = 0; i < block; ++i) {
        bytes[i] = i % 5 == 4 ? ' ' : static_cast<char>('0' + i % 10);
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < sizes.size();) {
            write_copy(test_name(static_cast<long>(k) + 1), sizes[k], bytes.get());
        }
    };
    std::vector<std::thread> team;
    for (unsigned t = 1; t < threads; ++t) {
        team.emplace_back(work);
    }
    work();
    for (std::thread& thread : team) {
        thread.join();
    }
    return 0;
}
