#include "platform/MountTable.h"

#include <sys/sysmacros.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace cobblemere {

namespace {

// mountinfo writes a space, tab, line end and backslash in a path as \040, \011, \012, \134.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digit = [&](std::size_t k) { return field[i + k] >= '0' && field[i + k] <= '7'; };
            if (digit(1) && digit(2) && digit(3)) {
                out.push_back(
                    static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < line.size()) {
        auto end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Whether `folder` is `path` or one of its ancestors, by whole components.
bool holds(const std::filesystem::path& folder, const std::filesystem::path& path) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
        ++p;
    }
    return true;
}

}  // namespace

std::optional<MountEntry> mountOf(const std::filesystem::path& path, std::string_view mountinfo) {
    std::optional<MountEntry> found;
    std::size_t foundDepth = 0;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        auto end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) end = mountinfo.size();
        const auto line = fields(mountinfo.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source options
        std::size_t separator = 6;
        while (separator < line.size() && line[separator] != "-") ++separator;
        if (line.size() < 5 || separator + 1 >= line.size()) continue;
        std::filesystem::path mountPoint = unescaped(line[4]);
        if (!mountPoint.is_absolute() || !holds(mountPoint, path)) continue;
        const auto depth = static_cast<std::size_t>(std::distance(mountPoint.begin(), mountPoint.end()));
        if (found && depth < foundDepth) continue;  // a later mount on the same point covers it
        std::uint64_t device = 0;
        const auto numbers = line[2];
        const auto colon = numbers.find(':');
        if (colon != std::string_view::npos) {
            const auto major = std::strtoul(std::string(numbers.substr(0, colon)).c_str(), nullptr, 10);
            const auto minor = std::strtoul(std::string(numbers.substr(colon + 1)).c_str(), nullptr, 10);
            device = static_cast<std::uint64_t>(makedev(major, minor));
        }
        found = MountEntry{std::move(mountPoint), unescaped(line[separator + 1]), device};
        foundDepth = depth;
    }
    return found;
}

bool isShareFileSystemType(std::string_view type) {
    if (type.substr(0, 4) == "fuse") return true;  // fuse, fuseblk, fuse.sshfs, fuse.bindfs, ...
    static constexpr std::array<std::string_view, 14> shares{"nfs",       "nfs4",   "cifs",     "smb3", "smbfs",
                                                             "9p",        "ceph",   "afs",      "coda", "ncpfs",
                                                             "glusterfs", "lustre", "virtiofs", "davfs"};
    for (auto share : shares)
        if (type == share) return true;
    return false;
}

std::optional<MountEntry> mountOf(const std::filesystem::path& path) {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return mountOf(path, text.str());
}

bool mayStopAnswering(const std::filesystem::path& path) {
    auto mount = mountOf(path);
    return !mount || isShareFileSystemType(mount->type);
}

}  // namespace cobblemere
