#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace cobblemere::testing {

// Writes a file byte for byte, making its folder first.
inline void writeFile(const std::filesystem::path& path, const std::string& content = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites a file as another program would, then moves its modification time a second past
// the one it had: a watcher that compares times sees the change at once, with no pause to
// wait for the clock.
inline void writeFileElsewhere(const std::filesystem::path& path, const std::string& content) {
    std::error_code missing;
    const auto before = std::filesystem::last_write_time(path, missing);
    writeFile(path, content);
    if (!missing) std::filesystem::last_write_time(path, before + std::chrono::seconds(1));
}

// Makes the folder when missing and removes whatever is in it.
inline void emptyFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// How many entries the folder holds; 0 when it is missing or cannot be read.
inline std::size_t entryCount(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

}  // namespace cobblemere::testing
