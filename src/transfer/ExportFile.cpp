#include "transfer/ExportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"

namespace cobblemere {

std::string localDateTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::string exportFileTimeStamp() { return localDateTimeText("%y%m%d_%H%M%S"); }

std::filesystem::path exportFileURL(const std::string& name, bool appendsDate, const std::string& extension) {
    std::string safe = name;
    for (char& c : safe) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (safe.empty() || safe == "." || safe == "..") safe = "export";
    if (appendsDate) safe += "_" + exportFileTimeStamp();
    if (!extension.empty()) safe += "." + extension;
    return CobblemereConstants::temporaryDirectoryURL() / safe;
}

namespace {

std::string systemMessage(const std::filesystem::path& url, int error) {
    return "Cannot write " + url.string() + ": " + std::strerror(error);
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> writeExportFile(const std::filesystem::path& url, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(url.parent_path(), ec);
    if (!removeItemIfExists(url, ec) || ec) return "Cannot remove " + url.string() + ": " + ec.message();
    std::string temporary = url.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return systemMessage(url, errno);
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        return systemMessage(url, written ? errno : writeError);
    }
    if (std::rename(temporary.c_str(), url.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return systemMessage(url, renameError);
    }
    return std::nullopt;
}

}  // namespace cobblemere
