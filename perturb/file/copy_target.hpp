// What a copy's target is and what the copy does to it: the target's kind,
// decided once, and each kind's policy.
#ifndef TESTDATA_COPY_TARGET_HPP
#define TESTDATA_COPY_TARGET_HPP

#include "temporary_file.hpp"

#include <array>
#include <cstddef>
#include <filesystem>

namespace testdata::perturb {

enum class TargetKind {
    created,   // no file yet
    replaced,  // a regular file whose owner, group and mode a new file can take
    rewritten, // a regular file whose owner a new file cannot take (another user's)
    special,   // a device, FIFO or socket
};

// What a copy does to a target of one kind.
struct TargetPolicy {
    // The temporary file goes beside the name given, not beside the file it
    // names: a device's folder (/dev, say) is no place for one.
    bool staged_beside_name;
    // Put in place by renaming the temporary file; otherwise the target is
    // opened and written from it, as an editor does, so that it keeps what
    // it is and whose.
    bool renamed;
    // Written with the cleanup signals held, so that a signal never leaves
    // it half written; a FIFO's reader may stall, so there they come.
    bool holds_signals;
    // Opened without waiting for a reader, and not truncated, as the
    // shell's > opens a FIFO or device, but failing where none reads.
    bool opened_as_special;
    // The temporary file's disk writes started as it is written: ext4
    // writes out a file renamed over another before the rename returns.
    bool writes_back;
    // The replaced file is kept open past the commit, and its cached pages
    // given back, so that letting go of it falls to whoever closes it.
    bool holds_replaced;
};

// One row a kind, in the enum's order.
inline constexpr std::array<TargetPolicy, 4> target_policies{{
    // beside name, renamed, holds signals, as special, writes back, holds replaced
    {false, true, false, false, false, false}, // created
    {false, true, false, false, true, true},   // replaced
    {false, false, true, false, false, false}, // rewritten
    {true, false, false, true, false, false},  // special
}};

constexpr const TargetPolicy& policy_of(TargetKind kind) noexcept
{
    return target_policies[static_cast<std::size_t>(kind)];
}

// The temporary file's place is known before a regular file's kind is: a
// new file is made to learn whether it can take the old one's owner.
static_assert(policy_of(TargetKind::replaced).staged_beside_name ==
              policy_of(TargetKind::rewritten).staged_beside_name);

struct CopyTarget {
    std::filesystem::path named; // as the caller gave it
    std::filesystem::path real;  // the file it names, symbolic links followed
    TargetKind kind = TargetKind::created;

    [[nodiscard]] const TargetPolicy& policy() const noexcept { return policy_of(kind); }
};

// Follows `named`'s symbolic links as opening it would, refuses what
// opening it for writing would refuse (a folder, a file the user may not
// write), creates the copy's temporary file where the policy puts it, and
// decides the kind: the one place where it is decided. A regular file's
// owner, group and mode (on Windows, its hidden and system attributes) go
// to the temporary file; where its owner cannot (EPERM), it is rewritten.
// False with errno set, and no temporary file left.
bool classify_target(const std::filesystem::path& named, CopyTarget& target, TemporaryFile& staged);

} // namespace testdata::perturb

#endif
