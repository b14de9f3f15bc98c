/*
 * Reads a stored bookmark list without losing entries it cannot interpret, and writes it back with
 * them. read keeps the raw entries next to the bookmarks decoded from them. merged later combines
 * the caller's bookmarks with those raw entries, and save stores the result under the key. A save
 * therefore relies on the entries as they were when read ran.
 */
#include "browser/StoredBookmarkList.h"

#include <algorithm>

#include "platform/StoreNotices.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

namespace {

// The bookmark data of an entry, when it is data that names a path.
std::optional<FileBookmark::Data> readableBookmark(const PropertyValue& entry) {
    auto bytes = entry.bytesValue();
    if (!bytes || !FileBookmark::recordedPath(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

StoredBookmarkList StoredBookmarkList::read(const UserDefaults& store, const std::string& key) {
    StoredBookmarkList list;
    const std::string where = "the list \"" + key + "\" in " + store.path().string();
    auto value = store.object(key);
    // Tells a value that is present but unreadable from a missing key. The first blocks later
    // saves through writable, while a missing key gives an empty list that may be saved.
    if (!value && store.holdsUnreadable(key)) {
        list.writable = false;
        list.problem = where + " could not be read; it is kept as it is and not changed";
        StoreNotices::report(list.problem);
        return list;
    }
    if (!value) return list;
    if (auto array = value->arrayValue())
        list.entries = std::move(*array);
    else
        list.entries.push_back(std::move(*value));
    std::size_t unreadable = 0;
    for (const auto& entry : list.entries) {
        if (auto bookmark = readableBookmark(entry))
            list.bookmarks.push_back(std::move(*bookmark));
        else
            ++unreadable;
    }
    if (!value->arrayValue())
        list.problem = where + " is not a list; it is kept as an entry of the list";
    else if (unreadable > 0)
        list.problem = where + " holds " + std::to_string(unreadable) + (unreadable == 1 ? " entry" : " entries") +
                       " that could not be read; kept as they are";
    if (!list.problem.empty()) StoreNotices::report(list.problem);
    return list;
}

// With kept {B} and stored entries {A, x, B}, where x is unreadable, the result is {B, x}: without
// carry, a readable bookmark missing from kept counts as removed. If carry accepts A, the result
// is {B, A, x}. The stored B is skipped either way, so it does not appear twice.
PropertyValue StoredBookmarkList::merged(const std::vector<FileBookmark::Data>& kept,
                                         const std::function<bool(const FileBookmark::Data&)>& carry) const {
    PropertyValue::Array out;
    for (const auto& bookmark : kept) out.emplace_back(bookmark);
    for (const auto& entry : entries) {
        auto bookmark = readableBookmark(entry);
        if (bookmark && !(carry && carry(*bookmark))) continue;
        if (bookmark && std::find(kept.begin(), kept.end(), *bookmark) != kept.end()) continue;
        out.push_back(entry);
    }
    return PropertyValue(std::move(out));
}

bool StoredBookmarkList::save(UserDefaults& store, const std::string& key, const std::vector<FileBookmark::Data>& kept,
                              const std::function<bool(const FileBookmark::Data&)>& carry) const {
    // Checked before merging, since entries is empty in this case and a write would replace the
    // unreadable value with kept alone.
    if (!writable) return false;
    return store.set(key, merged(kept, carry));
}

}  // namespace cobblemere
