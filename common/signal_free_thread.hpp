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

} // namespace testdata

#endif
