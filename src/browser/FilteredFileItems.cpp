/*
 * Keeps a list of file items together with the subset whose file names contain a filter text.
 * Changing the items or the text stores the new value under the lock and then runs applyFilter,
 * which recomputes the subset. The getters return copies, so callers can go through them without
 * holding the lock.
 */
#include "browser/FilteredFileItems.h"

#include <utility>

namespace cobblemere {

// An empty text keeps every item, and the order of the items is preserved.
std::vector<CMFileItemPtr> FilteredFileItems::filter(const std::vector<CMFileItemPtr>& items, const std::string& text) {
    if (text.empty()) return items;
    std::vector<CMFileItemPtr> matching;
    for (const auto& item : items)
        if (containsCaseInsensitive(item->fileURL().filename().string(), text)) matching.push_back(item);
    return matching;
}

std::vector<CMFileItemPtr> FilteredFileItems::fileItems() const {
    std::lock_guard lock(mutex_);
    return fileItems_;
}

std::vector<CMFileItemPtr> FilteredFileItems::filteredFileItems() const {
    std::lock_guard lock(mutex_);
    return filteredFileItems_;
}

void FilteredFileItems::setFilteredFileItems(std::vector<CMFileItemPtr> items) {
    std::lock_guard lock(mutex_);
    filteredFileItems_ = std::move(items);
}

std::string FilteredFileItems::filterText() const {
    std::lock_guard lock(mutex_);
    return filterText_;
}

// The inner block releases the lock before applyFilter takes it again, because std::mutex is not
// recursive.
void FilteredFileItems::setFilterText(std::string text) {
    {
        std::lock_guard lock(mutex_);
        filterText_ = std::move(text);
    }
    applyFilter();
}

std::vector<CMFileItemPtr> FilteredFileItems::replaceFileItems(std::vector<CMFileItemPtr> items) {
    std::vector<CMFileItemPtr> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(fileItems_, std::move(items));
    }
    applyFilter();
    return previous;
}

// Works on copies so that the lock is not held during the string matching. A result is stored only
// if items and text are still the ones it was made from: a pass for "a" that finishes after the
// text became "ab" is dropped.
void FilteredFileItems::applyFilter() {
    std::vector<CMFileItemPtr> items;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        items = fileItems_;
        text = filterText_;
    }
    auto filtered = filter(items, text);
    std::lock_guard lock(mutex_);
    // Another thread may have replaced the items meanwhile; its own filter pass then wins.
    if (fileItems_ == items && filterText_ == text) filteredFileItems_ = std::move(filtered);
}

}  // namespace cobblemere
