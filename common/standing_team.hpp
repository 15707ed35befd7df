// The threads that take part in a tool's work on several processors
// (generate's large listings, perturb's tests side by side), started when
// first wanted and kept for the rest of the process: a run neither waits
// for its threads to end nor pays for their ending.
#ifndef TESTDATA_STANDING_TEAM_HPP
#define TESTDATA_STANDING_TEAM_HPP

#include <memory>

namespace testdata {

// Work that several threads take part in, each by a call of take_part().
// A thread holds the work until its call returns: the work lives as long
// as the last of them, so its owner need not wait for them. take_part()
// may come after the work has ended, and then returns at once.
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

// Lends standing threads to `work` so that `threads` take part, the
// calling thread among them; returns how many do: 1, the one-thread path,
// where no thread could be started. May throw std::bad_alloc, after which
// some may still take part.
unsigned start_team(const std::shared_ptr<SharedWork>& work, unsigned threads);

// Hands `work` to `count` of the standing threads, starting as many as are
// still missing; returns how many will take part, fewer where no more
// threads could be started. Those busy with earlier work take part once
// they are done with it. May throw std::bad_alloc, after which some may
// still take part.
unsigned lend_threads(const std::shared_ptr<SharedWork>& work, unsigned count);

// Lets go of `work`, which has ended, on a standing thread where there is
// one: where it is the last hold, giving its memory back costs a flush of
// the address cache of every processor the team ran on, which the caller
// then need not wait for.
void let_go(std::shared_ptr<SharedWork> work) noexcept;

} // namespace testdata

#endif
