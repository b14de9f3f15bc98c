#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// A bookmark is a small path record: the path, plus the device and inode it named when the
// bookmark was made, so that a moved file can be recognised at its new place.
struct FileBookmark {
    using Data = std::vector<std::uint8_t>;

    // None when nothing can be reached at the path.
    static std::optional<Data> create(const std::filesystem::path& url);

    // The bookmarked item's current URL. `movedTo`, when given, is a place the item was seen
    // moving to: it wins when it holds the same file. Otherwise the recorded path, when
    // something exists there. None for malformed data or an item that cannot be found.
    static std::optional<std::filesystem::path> resolve(const Data& data,
                                                        const std::filesystem::path* movedTo = nullptr);

    // The path recorded in the data, without looking at the disk.
    static std::optional<std::filesystem::path> recordedPath(const Data& data);

    // Where a bookmarked item is now, as far as its file system tells in time.
    enum class Whereabouts {
        found,        // something is at the recorded path
        gone,         // its file system is where it was, the item is not (or the data is malformed)
        unreachable,  // its file system is away (an unplugged drive), did not answer in time, or refused
    };
    struct Lookup {
        Whereabouts whereabouts = Whereabouts::unreachable;
        std::filesystem::path url;  // when found
        bool answered = false;      // false when the look gave no answer in time (or was not made)
    };
    // Looks the bookmarks up off the calling thread, one after the other, and waits for each at
    // most `lookUpPatience` from the moment its look began. When one hangs (a network share whose
    // server went away), the rest are looked up side by side, so a lookup waits about twice the
    // patience at most; later lookups take a hung bookmark as unreachable at once until its look
    // returns.
    // `seenNow` is a path the caller has just found something at (an add, which made its bookmark
    // from it): a bookmark recording that path (normalised) is found there without another look,
    // so a file system slower than the patience does not drop what the user has just added.
    static std::vector<Lookup> lookUp(const std::vector<Data>& bookmarks, const std::filesystem::path& seenNow = {});
    static constexpr std::chrono::milliseconds lookUpPatience{1000};

    // The system call behind every look at the disk here: lstat, or stat when following links;
    // 0 or the errno. Tests put another in place (an empty one restores it).
    using StatusCall = std::function<int(const std::string& path, bool followLinks, struct stat& info)>;
    static void setStatusCallForTesting(StatusCall call);
};

}  // namespace cobblemere
