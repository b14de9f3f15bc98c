#pragma once

#include <filesystem>
#include <memory>

namespace cobblemere {

class BrowseFileListTabBarController;
class MainWindow;

// What the application delegate shares with any other owner of a window: preparing the root
// browser and opening incoming files in it. The operations work on whichever window the
// adopter holds.
class CMAppDelegateProtocol {
public:
    virtual ~CMAppDelegateProtocol() = default;

    virtual MainWindow* window() const = 0;
    virtual void setWindow(MainWindow* window) = 0;

    // The window's root browser (or the one it will show), when the root is the browser.
    BrowseFileListTabBarController* rootBrowser() const;

    // Sets the root browser to browse the default types; nothing without a window or browser.
    void prepareRootViewController();

    // A file handed in from outside (the command line, a second start). A file waiting in an
    // inbox folder is moved into the documents folder first; any other file opens where it
    // lies. The open itself runs on a later turn of the main queue.
    void openIncomingURL(const std::filesystem::path& url);

    // Opens the file on the root list of the browse tab, unless something is presented over the
    // browser; types the list does not allow are ignored.
    void openImportedFile(const std::filesystem::path& path);

protected:
    // Lets a deferred open find out whether its delegate is still there.
    std::shared_ptr<int> aliveToken_ = std::make_shared<int>(0);
};

}  // namespace cobblemere
