// Children that the tests fork and send signals to: their signals at the
// default, whatever the suite was started with (nohup, a script's
// background job, both of which ignore some), and every wait for them
// bounded.
#ifndef TESTDATA_TESTS_CHILD_PROCESS_HPP
#define TESTDATA_TESTS_CHILD_PROCESS_HPP

#ifndef _WIN32

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// In a child after fork(): `signals` at their default action and
// unblocked, as a process started from a terminal has them.
inline void default_signals(std::initializer_list<int> signals)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : signals) {
        signal(s, SIG_DFL);
        sigaddset(&set, s);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Waits at most `bound` for `child` to end, into `status`; where it has
// not ended by then, it is killed (with its process group, where it leads
// one) and reaped, and the answer is false.
inline bool wait_for(pid_t child, int& status, std::chrono::milliseconds bound = std::chrono::seconds(120))
{
    const auto until = std::chrono::steady_clock::now() + bound;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return true;
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
    if (getpgid(child) == child) {
        kill(-child, SIGKILL);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

// Opens the FIFO at `path` for writing once a reader has it open, waiting
// at most `bound` for one: -1 where none came.
inline int open_fifo_for_writing(const char* path, std::chrono::milliseconds bound = std::chrono::seconds(120))
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const int fifo = open(path, O_WRONLY | O_NONBLOCK);
        if (fifo >= 0) {
            fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
            return fifo;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() >= until) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace test_support

#endif

#endif
