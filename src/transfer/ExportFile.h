#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cobblemere {

// The current local date and time in a strftime format.
std::string localDateTimeText(const char* format);

// The local date and time as exported file names carry it: "yyMMdd_HHmmss".
std::string exportFileTimeStamp();

// The file an export is written to: the name (followed by "_" and the time stamp when asked)
// with the extension, in the private temporary folder. A name is never a path: "/" and NUL
// become "_", and an empty name, "." or ".." becomes "export".
std::filesystem::path exportFileURL(const std::string& name, bool appendsDate, const std::string& extension);

// Writes the text through a temporary file beside the URL that is renamed over whatever file is
// there (a folder is removed first), so the URL names the whole new text or, after a failure, what
// it named before. The failure's message, or nothing when the file was written.
std::optional<std::string> writeExportFile(const std::filesystem::path& url, const std::string& text);

}  // namespace cobblemere
