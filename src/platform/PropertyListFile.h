#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/PropertyValue.h"

namespace cobblemere {

// A JSON file of named property values, as the preference stores keep them. Saves are atomic:
// the new contents are written to a temporary file beside it, flushed to disk and renamed over
// the old file, so an interrupted save leaves the previous file whole. A new file is readable by
// its owner only (it may name the user's documents and folders).
class PropertyListFile {
public:
    struct Contents {
        std::map<std::string, PropertyValue> values;
        // Entries whose JSON no property value can hold; written back untouched so a save never
        // drops what could not be read.
        nlohmann::ordered_json unreadable = nlohmann::ordered_json::object();
    };

    enum class LoadStatus {
        loaded,     // read (possibly empty)
        missing,    // no file yet
        setAside,   // read and not a JSON object: renamed with a ".corrupt" suffix, reads as empty
        unreadable  // could not be read and was not set aside: reads as empty, saving would lose it
    };

    // What load does with a file it read and found wrong: rename it aside (a link's target, when
    // that is a regular file, so the link stays), or leave it for its writer to mend (a synced
    // file that another machine may be writing). A file that could not be opened or read (no
    // such file at the open, no permission, an I/O error) is never set aside: it is unreadable.
    enum class WhenUnreadable { setAside, leave };

    // A file checked whole but not made into values: each top-level member's JSON text, found by
    // its key. For a process that asks a large store for a few keys (a command), which then
    // builds only the values it asks for.
    class Members {
    public:
        // The member's value; nothing when the key is absent. `readable` says whether a property
        // value can hold what the file has there.
        std::optional<PropertyValue> value(std::string_view key, bool& readable) const;
        // Every member as values and unreadable entries, as load() would give them.
        Contents contents() const;

    private:
        friend class PropertyListFile;
        std::string text_;
        // Keys (unescaped) with their value's text in text_, sorted by key; a repeated key's
        // last value comes last among its equals. A key is a view of text_, or of escaped_ for a
        // key written with escapes.
        std::vector<std::pair<std::string_view, std::string_view>> members_;
        std::deque<std::string> escaped_;
    };

    struct LoadResult {
        LoadStatus status = LoadStatus::missing;
        Contents contents;
        std::string message;  // what went wrong, for everything but loaded and missing
        // Instead of contents, when the load was asked to index: the members of a loaded file.
        std::shared_ptr<const Members> members;
    };

    // Identity of the file on disk, to notice writes by others.
    struct Signature {
        bool exists = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedNanoseconds = 0;
        friend bool operator==(const Signature&, const Signature&) = default;
    };

    // Held while a store reads, merges and writes its file, so that two programs saving one file
    // take turns and each merges what the other wrote. It locks the folder of the file written
    // (flock), so nothing is added beside the file; where the folder cannot be locked (a file
    // system without flock) the save goes on unlocked. A lock tried without waiting may be
    // busy(): another holder has it, and holder() says who.
    class UpdateLock {
    public:
        UpdateLock() = default;
        UpdateLock(UpdateLock&& other) noexcept;
        UpdateLock& operator=(UpdateLock&&) = delete;
        UpdateLock(const UpdateLock&) = delete;
        UpdateLock& operator=(const UpdateLock&) = delete;
        ~UpdateLock();

        // Not taken: another holder has it (tryLockForUpdate only).
        bool busy() const { return busy_; }
        // Who held it when it was tried: "process 1234 (cobblemere)", or empty when unknown.
        const std::string& holder() const { return holder_; }
        // Whether that holder was stopped (Ctrl+Z, a debugger) when the lock was tried.
        bool holderStopped() const { return holderStopped_; }

    private:
        friend class PropertyListFile;
        int fd_ = -1;
        bool busy_ = false;
        bool holderStopped_ = false;
        std::string holder_;
    };

    explicit PropertyListFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Reads the file; `read` (when given) receives the signature of the file actually read.
    // indexOnly: a loaded file's members come indexed (members) instead of as contents.
    LoadResult load(WhenUnreadable whenUnreadable = WhenUnreadable::setAside, Signature* read = nullptr,
                    bool indexOnly = false) const;
    // Writes the contents atomically; false with the reason in error when nothing was replaced.
    // `written` (when given) receives the signature of the file written, taken from the written
    // file itself, so that a file another program put under the name meanwhile is never taken
    // for this one.
    bool save(const Contents& contents, std::string& error, Signature* written = nullptr) const;
    Signature signature() const;
    // Waits until no other store is updating a file in this file's folder, however long that
    // takes (the kernel hands the lock to its waiters in turn); see UpdateLock. Never called on
    // the window's thread: a stopped holder would freeze it.
    UpdateLock lockForUpdate() const;
    // Takes the lock when it is free; busy() when another holder has it, without waiting.
    UpdateLock tryLockForUpdate() const;
    // Who holds the update lock of this file's folder now ("process 1234 (cobblemere)"); empty
    // when nobody does or it cannot be told.
    std::string updateLockHolder() const;

    // A process that only reads its settings (a command run from the shell): from now on load()
    // never sets a file aside (it reads as unreadable and is left as it is) and save() writes
    // nothing.
    static void useReadOnly();
    static bool isReadOnly();

    // For tests: called when tryLockForUpdate() finds the lock taken.
    static void setLockBusyHook(std::function<void()> hook);

    static nlohmann::ordered_json toJSON(const Contents& contents);
    // Nothing when the document is not a JSON object.
    static std::optional<Contents> fromJSON(const nlohmann::ordered_json& document);

private:
    std::filesystem::path path_;
};

}  // namespace cobblemere
