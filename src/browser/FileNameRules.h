#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// Names typed by the user or received from elsewhere become paths only through here.
struct FileNameRules {
    // Why the name cannot name an entry of a folder ("/", NUL, empty or only blanks, "." or ".."); none when fine.
    static std::optional<std::string> problemWithName(std::string_view name);
    // folder + name when the name is acceptable; none otherwise.
    static std::optional<std::filesystem::path> childURL(const std::filesystem::path& folder, std::string_view name);
};

}  // namespace cobblemere
