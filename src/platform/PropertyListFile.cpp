#include "platform/PropertyListFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The first free name among path.corrupt, path.corrupt.1, path.corrupt.2 …
fs::path asideName(const fs::path& path) {
    fs::path candidate = path.string() + ".corrupt";
    for (int n = 1; fs::exists(candidate) && n < 1000; ++n) candidate = path.string() + ".corrupt." + std::to_string(n);
    return candidate;
}

}  // namespace

PropertyListFile::PropertyListFile(fs::path path) : path_(std::move(path)) {}

nlohmann::ordered_json PropertyListFile::toJSON(const Contents& contents) {
    nlohmann::ordered_json document =
        contents.unreadable.is_object() ? contents.unreadable : nlohmann::ordered_json::object();
    for (const auto& [key, value] : contents.values) document[key] = value.toJSON();
    return document;
}

std::optional<PropertyListFile::Contents> PropertyListFile::fromJSON(const nlohmann::ordered_json& document) {
    if (!document.is_object()) return std::nullopt;
    Contents contents;
    for (const auto& [key, item] : document.items()) {
        if (auto value = PropertyValue::fromJSON(item))
            contents.values.insert_or_assign(key, std::move(*value));
        else
            contents.unreadable[key] = item;
    }
    return contents;
}

PropertyListFile::LoadResult PropertyListFile::load() const {
    LoadResult result;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path_, ec))) {
        result.status = LoadStatus::missing;
        return result;
    }
    std::ifstream in(path_, std::ios::binary);
    std::string text;
    bool readFailed = !in;
    if (!readFailed) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        readFailed = in.bad();
        text = buffer.str();
    }
    if (!readFailed) {
        auto document = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!document.is_discarded()) {
            if (auto contents = fromJSON(document)) {
                result.status = LoadStatus::loaded;
                result.contents = std::move(*contents);
                return result;
            }
        }
    }
    // Keep the bad file for the user and start empty.
    const fs::path aside = asideName(path_);
    if (::rename(path_.c_str(), aside.c_str()) == 0) {
        result.status = LoadStatus::setAside;
        result.message = path_.string() + (readFailed ? " could not be read" : " is not a valid settings file") +
                         "; kept as " + aside.string();
    } else {
        result.status = LoadStatus::unreadable;
        result.message = path_.string() + " could not be read nor set aside: " + std::strerror(errno);
    }
    return result;
}

bool PropertyListFile::save(const Contents& contents, std::string& error) const {
    const std::string text = toJSON(contents).dump(2) + "\n";
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    std::string hidden = ".";
    hidden += path_.filename().string();
    hidden += ".XXXXXX";
    std::string temp = (path_.parent_path() / hidden).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path_.c_str()) == 0) {
        const int dir = ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    error = "cannot save " + path_.string() + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
}

PropertyListFile::Signature PropertyListFile::signature() const {
    Signature signature;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return signature;
    signature.exists = true;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = static_cast<unsigned long long>(info.st_size);
    signature.modifiedNanoseconds = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return signature;
}

}  // namespace cobblemere
