#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// Where a name typed into a folder screen's prompts leads. Every name goes through
// FileNameRules::childURL, so it names one entry directly inside the folder or is refused.
struct FileItemNaming {
    struct Target {
        std::optional<std::filesystem::path> url;  // none: refused (problem set) or nothing to do
        std::optional<std::string> problem;
    };

    // A new item named `typed` in `folder`. For a file whose extension is not one of `allowed`
    // (exact comparison) the first allowed extension is appended ("Sales" → "Sales.db",
    // "Sales.DB" → "Sales.DB.db"); a folder keeps its name as typed.
    static Target newItemURL(const std::filesystem::path& folder, std::string_view typed,
                             const std::vector<std::string>& allowed, bool isFolder);

    // The new place of `item` renamed to `typed` in its own folder. An empty text or the
    // current name is nothing to do. A file whose new extension is not one of `allowed` gets its
    // own extension appended ("a.db" → "b" gives "b.db"); a folder keeps the name as typed.
    static Target renameURL(const std::filesystem::path& item, std::string_view typed,
                            const std::vector<std::string>& allowed, bool isFolder);

    // The extension of a name without its dot ("" for "notes" and ".hidden").
    static std::string extensionOf(const std::filesystem::path& name);
};

}  // namespace cobblemere
