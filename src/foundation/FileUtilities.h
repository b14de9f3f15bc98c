#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace cobblemere {

// Small file helpers shared by the browser, the data screens, the editors and the server.
// Synchronous; callable from any thread. File URLs are plain paths.

// True when the path names a folder (after following links); false when it cannot be read.
bool urlIsDirectory(const std::filesystem::path& url);

// ".report.db.icloud" → "report.db" in the same folder; any other path unchanged.
std::filesystem::path urlRemovingICloudPlaceholderName(const std::filesystem::path& url);

// True when something exists at the path, or its placeholder ".<name>.icloud" exists beside it.
bool fileExistsIncludingICloudPlaceholder(const std::filesystem::path& path);

// Removes the file, or the folder with its contents, when one exists; nothing exists → silently done. A failed
// removal is reported in `error` and the function returns false.
bool removeItemIfExists(const std::filesystem::path& url, std::error_code& error);

// Creates an empty file (mode 0644 before the umask) only when nothing exists at the path; an
// existing file, folder or link (even a dangling one) is left alone and reported as EEXIST.
bool createFileExclusively(const std::filesystem::path& url, std::error_code& error);

// True when `url` is `folder` or lies below it. Both are made absolute and canonical (links,
// "." and ".." resolved, as far as they exist) and compared component by component, so
// /a/Docs2 is never inside /a/Docs.
bool pathIsInside(const std::filesystem::path& url, const std::filesystem::path& folder);

// Whether the path's components begin with all of the prefix's (a trailing separator aside): by
// text alone, so /a/Docs2 does not begin with /a/Docs.
bool pathComponentsStartWith(const std::filesystem::path& path, const std::filesystem::path& prefix);
// The form pathIsInside compares: absolute, links, "." and ".." resolved as far as they exist.
std::filesystem::path canonicalPath(const std::filesystem::path& path);
// pathIsInside, for a folder already in that form: a run of paths asked about one folder
// resolves the folder once.
bool pathIsInsideCanonicalFolder(const std::filesystem::path& url, const std::filesystem::path& canonicalFolder);

bool urlIsInsideDocumentsDirectory(const std::filesystem::path& url);
bool urlIsInsideTemporaryDirectory(const std::filesystem::path& url);
// The shared application-group container of the mobile platform; a leading "/private"
// component is dropped first. Never true for a path of this system's own folders.
bool urlIsInsideAppGroupContainer(const std::filesystem::path& url);

// The first path next to `url` that names nothing (counting iCloud placeholders):
// the path itself, then "report 2.db", "report 3.db" …; a folder "Data" gives "Data 2" ….
std::filesystem::path urlUniqueFileURL(const std::filesystem::path& url);

}  // namespace cobblemere
