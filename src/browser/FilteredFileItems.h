#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"

namespace cobblemere {

// The arrays shared by the three lists: all items, the items matching the filter text (by the
// raw last path component, case-insensitive, without locale), under one lock.
class FilteredFileItems {
public:
    std::vector<CMFileItemPtr> fileItems() const;
    std::vector<CMFileItemPtr> filteredFileItems() const;
    void setFilteredFileItems(std::vector<CMFileItemPtr> items);
    std::string filterText() const;
    void setFilterText(std::string text);
    // Replaces the items and re-applies the filter; returns the previous items.
    std::vector<CMFileItemPtr> replaceFileItems(std::vector<CMFileItemPtr> items);
    void applyFilter();

    static std::vector<CMFileItemPtr> filter(const std::vector<CMFileItemPtr>& items, const std::string& text);

private:
    mutable std::mutex mutex_;
    std::vector<CMFileItemPtr> fileItems_;
    std::vector<CMFileItemPtr> filteredFileItems_;
    std::string filterText_;
};

}  // namespace cobblemere
