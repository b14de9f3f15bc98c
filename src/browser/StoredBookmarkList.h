#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/FileBookmark.h"
#include "platform/PropertyValue.h"

namespace cobblemere {

class UserDefaults;

// A list of bookmarks as a store keeps it under one key, read entry by entry. Entries that are
// no bookmark this build can read (another kind of value, data naming no path) are never
// written away: every save carries them along unchanged, after the bookmarks it keeps.
struct StoredBookmarkList {
    // The readable bookmarks, in stored order.
    std::vector<FileBookmark::Data> bookmarks;
    // Every entry as stored (a value that is not a list counts as one entry).
    std::vector<PropertyValue> entries;
    // False when the store holds the key in a form it cannot write back: nothing may replace it.
    bool writable = true;
    // What could not be read, for the user; empty when every entry was a readable bookmark.
    std::string problem;

    // Reads the key; a problem is said once through the store notices.
    static StoredBookmarkList read(const UserDefaults& store, const std::string& key);

    // The list to store: `kept` in its order, then every stored entry that is no readable
    // bookmark or for which `carry` holds, unless `kept` has it already.
    PropertyValue merged(const std::vector<FileBookmark::Data>& kept,
                         const std::function<bool(const FileBookmark::Data&)>& carry = {}) const;

    // Writes `merged(kept, carry)` unless the stored form cannot be written back; false when
    // nothing was written.
    bool save(UserDefaults& store, const std::string& key, const std::vector<FileBookmark::Data>& kept,
              const std::function<bool(const FileBookmark::Data&)>& carry = {}) const;
};

}  // namespace cobblemere
