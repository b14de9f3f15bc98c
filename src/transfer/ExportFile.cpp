#include "transfer/ExportFile.h"

#include <ctime>
#include <system_error>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/AtomicFileWriter.h"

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

std::optional<std::string> writeExportFile(const std::filesystem::path& url, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(url.parent_path(), ec);
    // A folder in the way goes first; a file is replaced only once the new one is whole, so a
    // failed export keeps the file it would have replaced.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(url, ec)) && (!removeItemIfExists(url, ec) || ec))
        return "Cannot remove " + url.string() + ": " + ec.message();
    return AtomicFileWriter::writeFile(url, text);
}

}  // namespace cobblemere
