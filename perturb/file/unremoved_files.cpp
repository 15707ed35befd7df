// The record of temporary files that could not be removed, which any
// thread that removes one writes and the run reads at its end.
#include "unremoved_files.hpp"

#include <mutex>

namespace testdata::perturb {

namespace {

std::mutex unremoved_lock;
std::vector<UnremovedFile> unremoved;

} // namespace

void note_unremoved(const std::string& path, int error_number) noexcept
{
    try {
        const std::lock_guard<std::mutex> hold(unremoved_lock);
        unremoved.push_back({path, error_number});
    } catch (...) {
        // No memory to name it: it stays, as a crash would leave it.
    }
}

std::vector<UnremovedFile> take_unremoved_files()
{
    const std::lock_guard<std::mutex> hold(unremoved_lock);
    std::vector<UnremovedFile> taken;
    taken.swap(unremoved);
    return taken;
}

} // namespace testdata::perturb
