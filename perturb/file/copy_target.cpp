// A copy's target classified: its links followed, its refusal as opening
// it would refuse, and the owner probe that tells a replaced file from one
// rewritten in place.
#include "copy_target.hpp"

#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "file_api.hpp"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include "windows_api.hpp"
#endif

namespace testdata::perturb {

namespace fs = std::filesystem;

namespace {

// What the target's file is before a copy is staged for it.
struct Found {
    bool exists = false;
    bool regular = false;
    fs::perms mode = fs::perms::none;
    long long owner = -1; // user and group, where the system has them
    long long group = -1;
};

#ifdef _WIN32
bool writable(const fs::path& path)
{
    // The read-only attribute, as opening the file for writing sees it.
    return _waccess(path.c_str(), 2) == 0;
}

// Windows' counterpart of the permission bits that a replaced copy keeps
// on POSIX systems: its hidden and system attributes.
bool keep_attributes(const fs::path& from, const fs::path& to)
{
    const DWORD kept = GetFileAttributesW(from.c_str());
    constexpr DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (kept == INVALID_FILE_ATTRIBUTES || (kept & carried) == 0) {
        return true;
    }
    const DWORD own = GetFileAttributesW(to.c_str());
    return own != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(to.c_str(), (own & ~FILE_ATTRIBUTE_NORMAL) | (kept & carried)) != 0;
}
#else
bool writable(const fs::path& path)
{
    return access(path.c_str(), W_OK) == 0;
}

// The permissions a new file gets from the umask; read once, as reading it
// means setting it.
mode_t new_file_mode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}
#endif

// Follows symbolic links as opening would, so that the text replaces the
// link's target and the link stays. 40 is Linux's limit on links.
bool find_target(CopyTarget& target, Found& found)
{
    target.real = target.named;
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(target.real, ec);
        if (status.type() == fs::file_type::not_found) {
            return true;
        }
        if (ec) {
            errno = errno_of(ec);
            return false;
        }
        if (status.type() != fs::file_type::symlink) {
            if (status.type() == fs::file_type::directory) {
                errno = EISDIR;
                return false;
            }
            if (!writable(target.real)) {
                if (errno == 0) {
                    errno = EACCES;
                }
                return false;
            }
            found.exists = true;
            found.regular = true;
            found.mode = status.permissions() & fs::perms::all;
#ifndef _WIN32
            struct stat own {};
            if (::lstat(target.real.c_str(), &own) != 0) {
                return false;
            }
            found.regular = S_ISREG(own.st_mode);
            found.owner = own.st_uid;
            found.group = own.st_gid;
#endif
            return true;
        }
        if (links == 40) {
            errno = ELOOP;
            return false;
        }
        const fs::path link = fs::read_symlink(target.real, ec);
        if (ec) {
            errno = errno_of(ec);
            return false;
        }
        target.real = link.is_absolute() ? link : target.real.parent_path() / link;
    }
}

// Whether a new file took the old one's owner.
enum class Owner { taken, not_ours, failed };

// The one place a kind is decided.
TargetKind kind_of(const Found& found, Owner owner) noexcept
{
    if (!found.exists) {
        return TargetKind::created;
    }
    if (!found.regular) {
        return TargetKind::special;
    }
    return owner == Owner::taken ? TargetKind::replaced : TargetKind::rewritten;
}

// Gives the temporary file the regular file's owner, group and mode;
// failed with errno set. Giving away the owner is what tells whether a new
// file can take the old one's place.
Owner take_owner_and_mode([[maybe_unused]] const Found& found, [[maybe_unused]] const CopyTarget& target,
                          const TemporaryFile& staged)
{
#ifdef _WIN32
    if (!keep_attributes(target.real, staged.path)) {
        errno = EACCES;
        return Owner::failed;
    }
    return Owner::taken;
#else
    struct stat own {};
    if (fstat(staged.descriptor, &own) != 0) {
        return Owner::failed;
    }
    if (static_cast<long long>(own.st_uid) != found.owner || static_cast<long long>(own.st_gid) != found.group) {
        if (fchown(staged.descriptor, static_cast<uid_t>(found.owner), static_cast<gid_t>(found.group)) != 0) {
            // Not ours to give away: the old file is rewritten, and keeps
            // its owner and mode.
            return errno == EPERM ? Owner::not_ours : Owner::failed;
        }
    }
    // The replaced copy's permissions, not the umask's; after the owner,
    // whose change may clear them.
    const auto mode = static_cast<mode_t>(found.mode);
    return mode == new_file_mode() || fchmod(staged.descriptor, mode) == 0 ? Owner::taken : Owner::failed;
#endif
}

} // namespace

bool classify_target(const fs::path& named, CopyTarget& target, TemporaryFile& staged)
{
    errno = 0;
    target.named = named;
    Found found;
    if (!find_target(target, found)) {
        return false;
    }
    // A regular file's kind waits for the probe, but not where its
    // temporary file goes (copy_target.hpp).
    const bool beside_name = policy_of(kind_of(found, Owner::taken)).staged_beside_name;
    staged = create_temporary_beside(beside_name ? target.named : target.real);
    if (staged.descriptor < 0) {
        return false;
    }
    const Owner owner = found.exists && found.regular ? take_owner_and_mode(found, target, staged) : Owner::taken;
    if (owner == Owner::failed) {
        const int error_number = errno;
        close_descriptor(staged.descriptor);
        remove_temporary_file(staged.slot);
        staged = {};
        errno = error_number;
        return false;
    }
    target.kind = kind_of(found, owner);
    return true;
}

} // namespace testdata::perturb
