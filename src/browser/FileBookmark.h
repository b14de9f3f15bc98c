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
    struct Options;
    // None when nothing can be reached at the path (waiting for its file system as long as it
    // takes).
    static std::optional<Data> create(const std::filesystem::path& url);
    // The same from one bounded look at the path (see lookUp), which `lookup` receives (with
    // details). When the look gives no answer in time (a share that stopped answering, or answers
    // slower than the patience), the bookmark records the path alone, as the caller was just
    // handed it, with the device of the mount its links lead to (see recordsPathAlone), told
    // without asking the share.
    static std::optional<Data> createWithin(const std::filesystem::path& url, Lookup& lookup);
    static std::optional<Data> createWithin(const std::filesystem::path& url, Lookup& lookup, const Options& options);
    // A bookmark of the item as the look found it (its device and inode now), for presenting it:
    // a file replaced by a save since the bookmark was stored is followed when it moves. The
    // stored one itself never changes, so that a removal by another window still matches it.
    // The bookmark as it is when the look did not find the item on the disk.
    static Data current(const Data& data, const Lookup& lookup);
    // The same record at another path (the item was seen moving there): device and inode stay.
    // None for malformed data.
    static std::optional<Data> movedTo(const Data& data, const std::filesystem::path& url);
    // Whether the bookmark records the path alone (made while its file system did not answer):
    // a lookup tells by its device whether it is gone, but a move of it cannot be followed.
    static bool recordsPathAlone(const Data& data);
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
        // Whether readable, isDirectory and resolved were told. Where an item is is told by one
        // status call within the patience; the rest is gathered after it within an allowance of
        // its own, and when that runs out the item is found all the same, its details unknown
        // (isDirectory is still told for an item that is no link).
        bool detailsKnown = false;
        // Found on the caller's word (an add whose own look gave no answer in time): nothing was
        // looked at, so device, inode, folder and resolved path are not known.
        bool assumed = false;
        // Told by the path's last look, made before this lookup: the path answers slower than the
        // patience, and a look at it again in the background will tell what it is now.
        bool earlier = false;
    };
    // What an add has just seen: the path it made its bookmark from, and that bookmark's look.
    struct Seen {
        std::filesystem::path path;
        Lookup look;
    };
    // How a lookup looks.
    struct Options {
        bool details = false;
        // `seenNow` is a path the caller has just found something at (an add, which made its
        // bookmark from it): a bookmark recording that path (normalised) is found there without
        // another look, so a file system slower than the patience does not drop what the user
        // has just added. It takes what the add's look told; when that look gave no answer in
        // time, the item counts as readable and `assumed`.
        Seen seenNow;
        // Whether the lookup leaves work behind: the looks it has not begun when it stops
        // waiting go on, and paths whose last look ran past the patience are looked at again.
        // A lookup made because of an announcement leaves nothing behind, so that announcing
        // never leads to more looks.
        bool background = true;
        // When set, a look that ended at or after this moment is taken as this lookup's own
        // answer, without another look (a re-check after an announcement takes what the looks
        // since its last check found).
        std::optional<std::chrono::steady_clock::time_point> answersSince;
    };
    // Looks the bookmarks up off the calling thread and waits for each look at most
    // `lookUpPatience` from the moment it began to tell where its item is (one status call), then
    // at most `detailsAllowance` for its details, and for all of them at most `lookUpBudget`.
    // The looks at one local mount are made one at a time, those at one share up to 16 at once;
    // when one runs past its patience, the rest there are made side by side. A look already running for another lookup is waited for, not
    // made again. A look that runs past its patience leaves its path taken as unreachable at once
    // by later lookups until it returns.
    // A path on a network or FUSE share (told by the mount table, its links followed) whose last
    // look ran past its patience (a share answering slower than the patience) is not waited for
    // again: later lookups take the answer its last look gave (none while a look at it runs past
    // its patience, as a share that stopped answering), and look at it again in the background,
    // one look at a time per share; once such a look answers in time, lookups wait for it again.
    // A local path is waited for again at every lookup once its look has returned.
    static std::vector<Lookup> lookUp(const std::vector<Data>& bookmarks, const Options& options);
    static std::vector<Lookup> lookUp(const std::vector<Data>& bookmarks, const std::filesystem::path& seenNow = {},
                                      bool details = false);
    static std::vector<Lookup> lookUp(const std::vector<Data>& bookmarks, const Seen& seenNow, bool details = false);
    // The same bounded look at plain paths (no bookmark): a path where nothing is counts as gone.
    static std::vector<Lookup> lookUpPaths(const std::vector<std::filesystem::path>& paths, const Options& options);
    static std::vector<Lookup> lookUpPaths(const std::vector<std::filesystem::path>& paths, bool details = false);
    static constexpr std::chrono::milliseconds lookUpPatience{1000};
    static constexpr std::chrono::milliseconds detailsAllowance{1000};
    static constexpr std::chrono::milliseconds lookUpBudget{1000};

    // Told the path (as looked at) of every look whose answer a lookup did not get in time (it
    // ran past its patience or the lookup's budget, or ran in the background), once that look
    // has answered; and an empty path whenever a file system is
    // mounted or unmounted (a drive or share that was away may be back). Called on another
    // thread; the observer stays subscribed while the returned handle lives.
    using AnswerObserver = std::function<void(const std::string& path)>;
    static std::shared_ptr<const AnswerObserver> observeAnswers(AnswerObserver observer);

    // The system call behind every look at the disk here: lstat, or stat when following links;
    // 0 or the errno. Tests put another in place (an empty one restores it).
    using StatusCall = std::function<int(const std::string& path, bool followLinks, struct stat& info)>;
    static void setStatusCallForTesting(StatusCall call);
    // How many looks are running or waiting to begin now, waited for or not (tests wait for a look
    // that hung, or for those left behind).
    static std::size_t looksRunningForTesting();
};

}  // namespace cobblemere
