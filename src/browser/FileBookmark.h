#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace cobblemere {

// A bookmark is a small path record: the path, plus the device and inode it named when the
// bookmark was made, so that a moved file can be recognised at its new place.
struct FileBookmark {
    using Data = std::vector<std::uint8_t>;

    // None when nothing can be reached at the path.
    static std::optional<Data> create(const std::filesystem::path& url);

    // The bookmarked item's current URL. `movedTo`, when given, is a place the item was seen
    // moving to: it wins when it holds the same file. Otherwise the recorded path, when
    // something exists there. None for malformed data or an item that cannot be found.
    static std::optional<std::filesystem::path> resolve(const Data& data,
                                                        const std::filesystem::path* movedTo = nullptr);

    // The path recorded in the data, without looking at the disk.
    static std::optional<std::filesystem::path> recordedPath(const Data& data);
};

}  // namespace cobblemere
