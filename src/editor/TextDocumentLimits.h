#pragma once

#include <cstdint>
#include <filesystem>

namespace cobblemere {

// The largest file a text document reads: a text screen holds its file whole, several times
// over, so larger files are refused before a byte is read. Filter files are far smaller.
struct TextDocumentLimits {
    static constexpr std::uintmax_t maximumTextFileSize = 32u << 20;
    static constexpr std::uintmax_t maximumFilterFileSize = 4u << 20;
    // The limit for the file's kind, told by its extension.
    static std::uintmax_t maximumFileSize(const std::filesystem::path& url);
};

}  // namespace cobblemere
