#include "browser/FileBookmark.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "foundation/UTF8Text.h"

namespace cobblemere {

namespace {

struct Record {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<Record> parse(const FileBookmark::Data& data) {
    auto json = nlohmann::ordered_json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    if (path == json.end() || !path->is_string() || device == json.end() || !device->is_number_unsigned() ||
        inode == json.end() || !inode->is_number_unsigned())
        return std::nullopt;
    Record record{path->get<std::string>(), device->get<std::uint64_t>(), inode->get<std::uint64_t>()};
    if (record.path.empty() || record.path.front() != '/') return std::nullopt;
    return record;
}

bool sameFile(const std::filesystem::path& path, const Record& record) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return static_cast<std::uint64_t>(info.st_dev) == record.device &&
           static_cast<std::uint64_t>(info.st_ino) == record.inode;
}

}  // namespace

std::optional<FileBookmark::Data> FileBookmark::create(const std::filesystem::path& url) {
    if (url.empty()) return std::nullopt;
    std::error_code error;
    auto absolute = std::filesystem::absolute(url, error).lexically_normal();
    if (error) return std::nullopt;
    struct stat info {};
    if (::lstat(absolute.c_str(), &info) != 0) return std::nullopt;
    nlohmann::ordered_json json;
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The record is JSON text, which cannot hold a name that is not UTF-8.
    if (!isValidUTF8(text)) return std::nullopt;
    json["path"] = text;
    json["device"] = static_cast<std::uint64_t>(info.st_dev);
    json["inode"] = static_cast<std::uint64_t>(info.st_ino);
    std::string bytes = json.dump();
    return Data(bytes.begin(), bytes.end());
}

std::optional<std::filesystem::path> FileBookmark::resolve(const Data& data, const std::filesystem::path* movedTo) {
    auto record = parse(data);
    if (!record) return std::nullopt;
    if (movedTo && sameFile(*movedTo, *record)) return *movedTo;
    std::error_code error;
    if (std::filesystem::symlink_status(record->path, error).type() != std::filesystem::file_type::not_found && !error)
        return std::filesystem::path(record->path);
    return std::nullopt;
}

std::optional<std::filesystem::path> FileBookmark::recordedPath(const Data& data) {
    auto record = parse(data);
    if (!record) return std::nullopt;
    return std::filesystem::path(record->path);
}

}  // namespace cobblemere
