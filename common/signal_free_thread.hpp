// Threads started with every signal blocked, so that signals reach only the
// threads that handle them.
#ifndef TESTDATA_SIGNAL_FREE_THREAD_HPP
#define TESTDATA_SIGNAL_FREE_THREAD_HPP

#include <thread>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

namespace testdata {

// A helper thread running `body`: a signal sent to the process is then
// taken by the thread that started it (or another that does not block it),
// whose handler and held signals work as in a process of one thread. The
// thread inherits the mask it is started with; the caller's is restored.
// Throws what starting a thread throws.
template <class Body> std::thread signal_free_thread(Body&& body)
{
#ifdef _WIN32
    return std::thread(std::forward<Body>(body));
#else
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return std::thread(std::forward<Body>(body));
#endif
}

// SIGPIPE as the thread that made this had it, blocked or not, for the
// threads that write a tool's output on its behalf: a write to a closed
// pipe then ends the process by the signal wherever the one-thread path
// would have been ended by it (the signal goes to the thread that wrote).
class PipeSignalOfCaller {
public:
    PipeSignalOfCaller() noexcept
    {
#ifndef _WIN32
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        blocked_ = sigismember(&mask, SIGPIPE) == 1;
#endif
    }

    // While it lives, the calling thread takes SIGPIPE as the caller did.
    class Taken {
    public:
        explicit Taken(const PipeSignalOfCaller& caller) noexcept
        {
#ifdef _WIN32
            (void)caller;
#else
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(caller.blocked_ ? SIG_BLOCK : SIG_UNBLOCK, &pipe, &before_);
#endif
        }
        Taken(const Taken&) = delete;
        Taken& operator=(const Taken&) = delete;
        ~Taken()
        {
#ifndef _WIN32
            pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
        }

#ifndef _WIN32
    private:
        sigset_t before_{};
#endif
    };

#ifndef _WIN32
private:
    bool blocked_ = false;
#endif
};

} // namespace testdata

#endif
