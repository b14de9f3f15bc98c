#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/FileError.h"

namespace cobblemere {

// Where one dropped item goes in the receiving folder, and putting it there. Nothing in the
// folder is ever replaced: a taken name becomes "name 2.ext", "name 3.ext" …, a database
// travels with its "-journal", "-wal" and "-shm" companions, and local files are moved or
// copied straight from where they are.
struct FileDropPlacement {
    std::filesystem::path sourceURL;
    std::string typeIdentifier;  // the item's type; empty when none is known
    std::filesystem::path folder;
    std::vector<std::string> allowedPathExtensions;

    // The item's extension, "" for a folder.
    std::string extension() const;
    // The extensions the item's type declares that the folder's list accepts, sorted.
    std::vector<std::string> expectedExtensions() const;
    // The name the item gets without asking: its own with an accepted extension, with the one
    // expected extension put in place of its own, or its own for a folder; none when the user
    // has to choose an extension.
    std::optional<std::string> placedName() const;
    // The extensions offered when asking: the expected ones, else every accepted one in order.
    std::vector<std::string> extensionChoices() const;
    // The item's name with its extension replaced ("notes.txt" and "db" give "notes.db").
    std::string nameWithExtension(const std::string& extension) const;

    struct Result {
        std::filesystem::path destination;
        std::optional<FileError> error;
    };
    // Moves or copies the item into the folder under the first free form of `name`.
    Result place(const std::string& name, bool move) const;
};

}  // namespace cobblemere
