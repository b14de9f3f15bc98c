#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/PropertyValue.h"

namespace cobblemere {

// A JSON file of named property values, as the preference stores keep them. Saves are atomic:
// the new contents are written to a temporary file beside it, flushed to disk and renamed over
// the old file, so an interrupted save leaves the previous file whole.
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
        setAside,   // not a JSON object: renamed with a ".corrupt" suffix, reads as empty
        unreadable  // could not be read and was not set aside: reads as empty, saving would lose it
    };

    // What load does with a file it cannot read: rename it aside (a link's target, when that is
    // a regular file, so the link stays), or leave it for its writer to mend (a synced file that
    // another machine may be writing).
    enum class WhenUnreadable { setAside, leave };

    struct LoadResult {
        LoadStatus status = LoadStatus::missing;
        Contents contents;
        std::string message;  // what went wrong, for everything but loaded and missing
    };

    // Identity of the file on disk, to notice writes by others.
    struct Signature {
        bool exists = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedNanoseconds = 0;
        friend bool operator==(const Signature&, const Signature&) = default;
    };

    explicit PropertyListFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    LoadResult load(WhenUnreadable whenUnreadable = WhenUnreadable::setAside) const;
    // Writes the contents atomically; false with the reason in error when nothing was replaced.
    bool save(const Contents& contents, std::string& error) const;
    Signature signature() const;

    static nlohmann::ordered_json toJSON(const Contents& contents);
    // Nothing when the document is not a JSON object.
    static std::optional<Contents> fromJSON(const nlohmann::ordered_json& document);

private:
    std::filesystem::path path_;
};

}  // namespace cobblemere
