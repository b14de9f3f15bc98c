/*
 * Answers questions about paths and makes small changes on disk: containment, iCloud placeholders,
 * removal, exclusive creation and free names. The containment checks first bring paths to one form
 * and then compare them component by component in pathComponentsStartWith; the application-group
 * check works on the text alone. Existence checks do not follow links, so a dangling link still
 * counts as something that occupies its name. Failures come back as error codes or as a plain
 * answer, not as thrown file system errors.
 */
#include "foundation/FileUtilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Absolute, with links and "." / ".." resolved as far as the path exists.
fs::path canonicalForm(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    // Without an absolute form the path is only tidied as text, and links in it stay unresolved.
    if (error) return path.lexically_normal();
    auto canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

// An empty prefix matches every path, which is why pathIsInside turns away empty arguments first.
bool pathComponentsStartWith(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto f = prefix.begin(); f != prefix.end(); ++f) {
        if (f->empty()) continue;  // trailing separator
        if (p == path.end()) return false;
        if (p->empty()) {  // trailing separator on the path side
            ++p;
            if (p == path.end()) return false;
        }
        if (*p != *f) return false;
        ++p;
    }
    return true;
}

bool urlIsDirectory(const fs::path& url) {
    std::error_code error;
    return fs::is_directory(url, error);
}

fs::path urlRemovingICloudPlaceholderName(const fs::path& url) {
    const auto name = url.filename().string();
    static const std::string& tail = *new std::string(".icloud");
    // For ".report.db.icloud", 17 characters, the name kept is the 9 characters after the first
    // dot: "report.db". The bare name ".icloud" is too short to match and stays as it is.
    if (name.size() > tail.size() && name.front() == '.' && endsWith(name, tail)) {
        return url.parent_path() / name.substr(1, name.size() - 1 - tail.size());
    }
    return url;
}

bool fileExistsIncludingICloudPlaceholder(const fs::path& path) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) return true;
    auto name = path.filename().string();
    // A path that ends in a separator has no file name, so no placeholder name can be built from
    // it.
    if (name.empty()) return false;
    return fs::exists(fs::symlink_status(path.parent_path() / ("." + name + ".icloud"), error));
}

bool removeItemIfExists(const fs::path& url, std::error_code& error) {
    error.clear();
    auto status = fs::symlink_status(url, error);
    if (error) {
        // A missing item can show up as this error or as a status of "not found" below; both count
        // as success.
        if (error == std::errc::no_such_file_or_directory) {
            error.clear();
            return true;
        }
        return false;
    }
    if (!fs::exists(status)) return true;
    fs::remove_all(url, error);  // a link is removed, never followed
    return !error;
}

bool createFileExclusively(const fs::path& url, std::error_code& error) {
    error.clear();
    // O_EXCL with O_CREAT also refuses a link at the path, so nothing is followed or truncated.
    const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    if (::close(fd) != 0) {
        // The error is saved before the clean-up, whose own result goes into a separate variable,
        // so the caller learns why closing failed.
        error = std::error_code(errno, std::generic_category());
        std::error_code ignored;
        fs::remove(url, ignored);
        return false;
    }
    return true;
}

bool pathIsInside(const fs::path& url, const fs::path& folder) {
    if (url.empty() || folder.empty()) return false;
    return pathComponentsStartWith(canonicalForm(url), canonicalForm(folder));
}

fs::path canonicalPath(const fs::path& path) { return canonicalForm(path); }

// The folder is compared as given, so pass a result of canonicalPath: a folder still written
// through a link would not match the resolved url.
bool pathIsInsideCanonicalFolder(const fs::path& url, const fs::path& canonicalFolder) {
    if (url.empty() || canonicalFolder.empty()) return false;
    return pathComponentsStartWith(canonicalForm(url), canonicalFolder);
}

bool urlIsInsideDocumentsDirectory(const fs::path& url) {
    return pathIsInside(url, CobblemereConstants::documentsDirectoryURL());
}

bool urlIsInsideTemporaryDirectory(const fs::path& url) {
    return pathIsInside(url, CobblemereConstants::temporaryDirectoryURL());
}

bool urlIsInsideAppGroupContainer(const fs::path& url) {
    auto path = url.lexically_normal();
    // "/private/var/mobile/x" becomes "var/mobile/x" relative to "/private", and the leading "/"
    // makes it absolute again.
    if (pathComponentsStartWith(path, "/private")) path = "/" / path.lexically_relative("/private");
    return pathComponentsStartWith(path, "/var/mobile/Containers/Shared/AppGroup");
}

// The name is checked, not reserved; createFileExclusively can still tell the caller that it was
// taken in the meantime.
fs::path urlUniqueFileURL(const fs::path& url) {
    if (!fileExistsIncludingICloudPlaceholder(url)) return url;
    const bool folder = urlIsDirectory(url);
    const auto parent = url.parent_path();
    // A file is split at its last dot, so "a.tar.gz" gives "a.tar 2.gz", while a folder "Data.v1"
    // keeps its whole name and gives "Data.v1 2".
    std::string base = folder ? url.filename().string() : url.stem().string();
    std::string extension = folder ? std::string() : url.extension().string();
    for (unsigned long n = 2;; ++n) {
        auto candidate = parent / (base + " " + std::to_string(n) + extension);
        if (!fileExistsIncludingICloudPlaceholder(candidate)) return candidate;
    }
}

}  // namespace cobblemere
