#pragma once

#include <filesystem>
#include <vector>

namespace cobblemere {

// How a list screen ends a pick: answered by the browser shell, which forwards to its own
// picker delegate.
class CMFileListBrowserCommonPickerDelegate {
public:
    virtual ~CMFileListBrowserCommonPickerDelegate() = default;
    virtual void didPickURLs(const std::vector<std::filesystem::path>& urls) = 0;
    virtual void didCancel() = 0;
};

}  // namespace cobblemere
