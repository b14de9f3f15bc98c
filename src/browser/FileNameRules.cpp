/*
 * Decides whether a string can name a single folder entry, and builds the path only when it can.
 * problemWithName returns the message to show, and childURL runs the same checks but drops the
 * message.
 */
#include "browser/FileNameRules.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::optional<std::string> FileNameRules::problemWithName(std::string_view name) {
    // An empty name and one made only of blanks both end here. Blanks around other characters pass
    // and are not trimmed.
    if (name.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos)
        return localizedString("The name must not be empty.");
    if (name == "." || name == "..") return localizedFormat("The name \"%@\" is not allowed.", {std::string(name)});
    if (name.find('/') != std::string_view::npos) return localizedString("A name must not contain \"/\".");
    // A string_view can carry a NUL, but system calls end a path there, so "a", NUL, "b" would
    // reach the disk as "a".
    if (name.find('\0') != std::string_view::npos) return localizedString("A name must not contain a NUL character.");
    return std::nullopt;
}

std::optional<std::filesystem::path> FileNameRules::childURL(const std::filesystem::path& folder,
                                                             std::string_view name) {
    // Without "/", "." and ".." the name is exactly one entry directly inside the folder.
    if (problemWithName(name)) return std::nullopt;
    // Appending a path that starts with "/" would replace the folder instead of extending it, so
    // the check has to come first.
    return folder / std::filesystem::path(std::string(name));
}

}  // namespace cobblemere
