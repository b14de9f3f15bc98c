#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class ViewController;

// Opening the filter editor on a filter file, through the application's route.
struct FilterEditorRequest {
    std::filesystem::path fileURL;
    std::vector<std::string> fields;
    bool useOpenFileTransition = false;
    // Receives the filter file and the applied expression (the filter editor's own type).
    std::function<void(const std::filesystem::path&, const std::any& expression)> expressionDidApplied;
    std::function<void()> openDidPressed;
};
// False when the route is not installed.
bool presentFilterEditor(ViewController& host, FilterEditorRequest request);
// Creates an empty filter file with a fresh name in the temporary filter folder and opens the
// editor on it; returns the file, or nothing when it could not be created.
std::optional<std::filesystem::path> presentNewFilterEditor(
    ViewController& host, std::vector<std::string> fields,
    std::function<void(const std::filesystem::path&, const std::any&)> expressionDidApplied = {},
    std::function<void()> openDidPressed = {});

// Pushing a folder screen of the file browser; the browser installs the pusher.
struct FolderBrowserRequest {
    std::filesystem::path folder;
    std::string identifier;  // which kind of folder screen
    bool animated = true;
    const void* sourceBrowser = nullptr;  // whose browsing settings the new screen copies
};
using FolderBrowserPusher = std::function<void(ViewController& host, FolderBrowserRequest request)>;
void setFolderBrowserPusher(FolderBrowserPusher pusher);
bool pushFileListBrowser(ViewController& host, FolderBrowserRequest request);

}  // namespace cobblemere
