// Reads arbitrary bytes as stored bookmark data: a resolved bookmark names something that is
// there, only data that records a path resolves, and a bookmark made again for a recorded path
// that is there reads back.
#include "browser/FileBookmark.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

using namespace cobblemere;

namespace {

bool isThere(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FileBookmark::Data bytes(data, data + size);
    const auto recorded = FileBookmark::recordedPath(bytes);
    const auto resolved = FileBookmark::resolve(bytes);
    if (resolved && (!recorded || !isThere(*resolved))) std::abort();
    if (recorded && isThere(*recorded)) {
        const auto again = FileBookmark::create(*recorded);
        if (again && !FileBookmark::recordedPath(*again)) std::abort();
    }
    return 0;
}
