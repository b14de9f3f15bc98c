#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace cobblemere {

// The largest file a text document reads: a text screen holds its file whole, many times over
// (laid out, coloured), and puts it in at once, so larger files are refused before a byte is
// read; at this size the text goes in within about two seconds (editing and running a script
// matter more than the window's answer in the meantime; 4 MB took 0.8 s on a busy machine). SQL
// scripts and CSV files up to maximumReadOnlyTextFileSize open read-only in a view that reads
// only the lines in sight. Filter files are far smaller.
struct TextDocumentLimits {
    static constexpr std::uintmax_t maximumTextFileSize = 8u << 20;
    static constexpr std::uintmax_t maximumReadOnlyTextFileSize = std::uintmax_t{4} << 30;
    static constexpr std::uintmax_t maximumFilterFileSize = 4u << 20;
    // The limit for the file's kind, told by its extension.
    static std::uintmax_t maximumFileSize(const std::filesystem::path& url);
    // The size and the limit as a person reads them, with as many decimals as it takes to tell
    // them apart (8.388609 MB against 8.388608 MB where both would round to 8.4 MB).
    static std::pair<std::string, std::string> sizeAndLimitTexts(std::uintmax_t size, std::uintmax_t limit);
    // “The file “<name>” is too large to open as text (<size>; at most <limit>).”
    static std::string tooLargeMessage(const std::filesystem::path& url, std::uintmax_t size, std::uintmax_t limit);
};

}  // namespace cobblemere
