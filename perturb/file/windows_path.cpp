// The \\?\ form of a long path for Windows' file calls.
#include "windows_path.hpp"

#include <optional>
#include <vector>

namespace testdata::perturb {

namespace {

constexpr std::wstring_view verbatim = L"\\\\?\\";
constexpr std::wstring_view verbatim_unc = L"\\\\?\\UNC\\";

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool has_drive(std::wstring_view path)
{
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

bool is_unc(std::wstring_view path)
{
    return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// The end of the next `count` parts of `path` from `from`, separator
// included.
std::size_t past_parts(std::wstring_view path, std::size_t from, int count)
{
    for (; count > 0 && from < path.size(); --count) {
        while (from < path.size() && !is_separator(path[from])) {
            ++from;
        }
        from += from < path.size() ? 1 : 0;
    }
    return from;
}

// An absolute path's root in the \\?\ form (a drive, or a share's server
// and name), the length of its plain form, and what follows it.
struct Root {
    std::wstring verbatim_form;
    std::size_t plain_length = 0;
    std::wstring_view rest;
};

std::optional<Root> root_of(std::wstring_view path)
{
    std::wstring_view unc;
    if (path.starts_with(verbatim_unc)) {
        unc = path.substr(verbatim_unc.size());
    } else if (path.starts_with(verbatim)) {
        path = path.substr(verbatim.size());
    } else if (is_unc(path)) {
        unc = path.substr(2);
    }
    if (!unc.empty()) {
        const std::size_t end = past_parts(unc, 0, 2);
        std::wstring share(unc.substr(0, end));
        for (wchar_t& c : share) {
            c = is_separator(c) ? L'\\' : c;
        }
        if (!share.ends_with(L'\\')) {
            share += L'\\';
        }
        return Root{std::wstring(verbatim_unc) + share, 2 + share.size(), unc.substr(end)};
    }
    if (has_drive(path)) {
        return Root{std::wstring(verbatim) + std::wstring(path.substr(0, 2)) + L'\\', 3, path.substr(2)};
    }
    return std::nullopt;
}

// The parts of `path`, with . and .. worked out as Windows works them out
// before a call.
void add_parts(std::wstring_view path, std::vector<std::wstring_view>& parts)
{
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
}

} // namespace

std::wstring windows_file_path(std::wstring_view path, std::wstring_view current)
{
    if (path.starts_with(verbatim)) {
        return std::wstring(path);
    }
    const bool absolute = is_unc(path) || (has_drive(path) && path.size() >= 3 && is_separator(path[2]));
    if (!absolute && has_drive(path)) {
        return std::wstring(path); // C:name, against that drive's own folder: left to Windows
    }
    const std::optional<Root> root = root_of(absolute ? path : current);
    if (!root) {
        return std::wstring(path);
    }
    std::vector<std::wstring_view> parts;
    add_parts(root->rest, parts);
    if (!absolute) {
        if (!path.empty() && is_separator(path[0])) {
            parts.clear(); // \name: from the current drive's root
        }
        add_parts(path, parts);
    }
    std::wstring full;
    for (const std::wstring_view part : parts) {
        full += full.empty() ? L"" : L"\\";
        full += part;
    }
    if (root->plain_length + full.size() <= windows_path_limit) {
        return std::wstring(path);
    }
    return root->verbatim_form + full;
}

} // namespace testdata::perturb
