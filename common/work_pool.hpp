// The pool of threads that run the tools' work on several processors
// (generate's large listings, perturb's tests side by side and their
// parts), started when first wanted and kept for the rest of the process:
// a run neither waits for its threads to end nor pays for their ending.
#ifndef TESTDATA_WORK_POOL_HPP
#define TESTDATA_WORK_POOL_HPP

#include <memory>

namespace testdata {

// Work posted to the pool, which each thread that takes it does by a call
// of take_part(). A thread holds the work until its call returns: the work
// lives as long as the last of them, so its owner need not wait for them.
// What the work only points to lives as long as its owner, which withdraws
// the work (withdraw_work) before that goes.
class SharedWork {
public:
    virtual void take_part() noexcept = 0;

protected:
    SharedWork() = default;
    SharedWork(const SharedWork&) = default;
    SharedWork& operator=(const SharedWork&) = default;
    ~SharedWork() = default;
};

// The threads for work that wants `wanted` of them, the caller's among
// them: as many, at most the processors this process may use, or
// `processors` where not 0. The processors are counted only where the work
// wants more than one thread, since counting them reads files. At least 1;
// 1 is the one-thread path, which is also taken where the process's
// address space is limited and `processors` is 0.
unsigned team_size(unsigned wanted, unsigned processors = 0) noexcept;

// Starts pool threads until there are `count`; returns how many there
// are, up to `count`: fewer where no more could be started.
unsigned pool_threads(unsigned count) noexcept;

// Where posted work joins the pool's queue: behind what is queued, or
// ahead of it, for work that others wait on.
enum class Turn { last, first };

// Queues `work` for `count` takes by the pool's threads, which should
// exist (pool_threads). May throw std::bad_alloc, after which some of the
// takes may still come. Given the caller's own hold, the pool takes it
// over, so that the last thread to take the work frees it, never the
// caller; where it throws, the hold is still the caller's.
void post_work(const std::shared_ptr<SharedWork>& work, unsigned count, Turn turn = Turn::last);
void post_work(std::shared_ptr<SharedWork>&& work, unsigned count, Turn turn = Turn::last);

// Shares `work` among `threads` threads, the calling thread one of them
// and the pool's the others; returns how many take part: 1, the one-thread
// path, where no pool thread could be started. May throw std::bad_alloc,
// after which some may still take part.
unsigned share_with_pool(const std::shared_ptr<SharedWork>& work, unsigned threads);

// Takes back the takes of `work` still queued, and waits until no other
// pool thread is in one: from then on no pool thread calls its
// take_part(), and what the work points to may go. The work's owner calls
// it once the work is stopped, so that the takes in progress end soon; from
// within a take of `work`, it waits for the others.
void withdraw_work(const SharedWork& work) noexcept;

// Frees `work`, which has ended, on a pool thread where there is one:
// where it is the last hold, giving its memory back costs a flush of the
// address cache of every processor the pool ran on, which the caller then
// need not wait for.
void free_on_pool(std::shared_ptr<SharedWork> work) noexcept;

} // namespace testdata

#endif
