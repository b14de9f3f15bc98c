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

    struct Lookup;
    // Made from one bounded look at the path (see lookUp); none when nothing is there. When the
    // look gives no answer in time (a share that stopped answering, or answers slower than the
    // patience), the bookmark records the path alone, as the caller was just handed it, and is
    // completed by the first look that finds the item (see completed). `lookup`, when given,
    // receives the look (with details).
    static std::optional<Data> create(const std::filesystem::path& url, Lookup* lookup = nullptr);
    // The bookmark with the device and inode the look found, when it records the path alone and
    // the look found the item; otherwise the bookmark as it is.
    static Data completed(const Data& data, const Lookup& lookup);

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
        // When found, by the same look: its device and inode, and with `details` whether it can
        // be read, whether it is a folder (links followed) and its path with links and dots
        // resolved (empty when that could not be told).
        std::uint64_t device = 0, inode = 0;
        bool readable = false;
        bool isDirectory = false;
        std::filesystem::path resolved;
    };
    // Looks the bookmarks up off the calling thread, one after the other, and waits for each at
    // most `lookUpPatience` from the moment its look began. When one hangs (a network share whose
    // server went away), the rest are looked up side by side, so a lookup waits about twice the
    // patience at most; later lookups take a hung bookmark as unreachable at once until its look
    // returns.
    // A path whose last look ran past its patience (a share that stopped answering or answers
    // slower than the patience) is not waited for again: it counts as unreachable at once, and is
    // looked at again in the background; once such a look answers in time, lookups wait for it
    // as before.
    // `seenNow` is a path the caller has just found something at (an add, which made its bookmark
    // from it): a bookmark recording that path (normalised) is found there without another look,
    // so a file system slower than the patience does not drop what the user has just added (it
    // counts as readable, resolved to itself).
    static std::vector<Lookup> lookUp(const std::vector<Data>& bookmarks, const std::filesystem::path& seenNow = {},
                                      bool details = false);
    // The same bounded look at plain paths (no bookmark): a path where nothing is counts as gone.
    static std::vector<Lookup> lookUpPaths(const std::vector<std::filesystem::path>& paths, bool details = false);
    static constexpr std::chrono::milliseconds lookUpPatience{1000};

    // The system call behind every look at the disk here: lstat, or stat when following links;
    // 0 or the errno. Tests put another in place (an empty one restores it).
    using StatusCall = std::function<int(const std::string& path, bool followLinks, struct stat& info)>;
    static void setStatusCallForTesting(StatusCall call);
};

}  // namespace cobblemere
