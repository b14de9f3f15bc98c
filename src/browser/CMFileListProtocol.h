#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"

namespace cobblemere {

// Marker of the types that hold file items and start and stop their presenting.
class CMFileItemsSetOpenCloseStateProtocol {
public:
    virtual ~CMFileItemsSetOpenCloseStateProtocol() = default;
};

// The model interface of the browser's three lists. Arrays are handed out as snapshots, so a
// reader never sees a partly built array while a reload replaces them on its own queue.
class CMFileListProtocol : public CMFileItemsSetOpenCloseStateProtocol {
public:
    virtual std::vector<CMFileItemPtr> fileItems() const = 0;
    virtual std::vector<CMFileItemPtr> filteredFileItems() const = 0;
    virtual void setFilteredFileItems(std::vector<CMFileItemPtr> items) = 0;
    virtual std::string filterText() const = 0;
    // Stores the text and re-applies the filter at once.
    virtual void setFilterText(std::string text) = 0;
    virtual std::vector<std::string> allowedUTIs() const = 0;
    virtual void setAllowedUTIs(std::vector<std::string> types) = 0;
};

}  // namespace cobblemere
